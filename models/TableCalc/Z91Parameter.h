// The swept-argument grid: the ordered argument values that the table calculator tabulates its
// function over, one point at a time.
#pragma once

#include <cstdint>

#include "support/tables/Z91DoubleBuffer.h"

class Z91_Parameter {
public:
    Z91_Parameter();
    Z91_Parameter(const Z91_Parameter&) = delete;
    Z91_Parameter& operator=(const Z91_Parameter&) = delete;
    ~Z91_Parameter();

    void Clear();
    // Room for n values; n of 0 or less gives no values and succeeds.
    bool Allocate(int32_t n);
    // Fills the values from min, max and step; false when they cannot be allocated.
    bool Build();

    double min;
    double max;
    double step;
    double first = 0.0;
    double last = 0.0;
    double delta = 1.0;
    Z91_DoubleBuffer values;
    int32_t requested = 0;
    // The point the builder evaluates next; it writes the point's value straight into the argument
    // record, so the grid keeps no copy of it.
    int32_t index = 0;
};

// Number of grid points of a range; -1 when the range has no usable lower end or count.
int32_t Z91_GridPointCount(double min, double max, double step);
// Advances the walk over count grids, the first fastest; true when every point has been visited.
bool NextGridPoint(Z91_Parameter* parameters, int32_t count);
// The range of a grid without building it; answers its point count (1 for a single point).
int32_t Z91_GridRange(double* first, double* last, double* delta, double min, double max, double step);
