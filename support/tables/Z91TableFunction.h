// A host matrix variable of doubles read as a function of one argument (an axis line and value
// lines) or of two (a header column and a header row around a body). The table stays in the host's
// variable; the object keeps the variable's access data, the table's classification and the caches
// of its interval searches, so one object serves one caller at a time.
#pragma once

#include <cstdint>

#include "abi/BlockAbi.h"

class BlockVariable;

// Search codes of the interval searches.
enum : int32_t {
    Z91_IntervalNone = 0,    // one value, or HugeDouble at an end or met by the search: lo = hi = 0
    Z91_IntervalBelow = 1,   // x below the first value, or a NaN: 0, 1
    Z91_IntervalAbove = 2,   // x above the last value: n - 2, n - 1
    Z91_IntervalInside = 3,  // value lo <= x, and x < value hi or hi is the last position
};

// Searches n values lying stride doubles apart for the interval around x; writes both indices
// whatever the answer. An x equal to the last value lands in the last interval; among repeated
// values x lands after the last one that is not above it.
int32_t Z91_FindInterval(const double* axis, int32_t n, int32_t stride, double x, int32_t* lo, int32_t* hi);
// The same search with position skip left out (a header line's corner); skip 0 raises both
// indices by 1, so that its "no interval" answers 1, 1.
int32_t Z91_FindIntervalSkipping(const double* axis, int32_t n, int32_t stride, int32_t skip, double x, int32_t* lo,
                                 int32_t* hi);

// Bind flags.
enum : int32_t {
    Z91_TableKindMask = 0x0F,  // non-zero: the kind, instead of the classification by the corner
    Z91_TableByRows = 0x10,
    Z91_TableCheckAxes = 0x20,  // examine (and sort) the axes on the first lookup
    Z91_TableTransposed = 0x40,
};

// Kinds.
enum : int32_t {
    Z91_TableOneArgument = 1,
    Z91_TableTwoArguments = 2,
    Z91_TableUnusable = 3,
};

// The owner sets defaultValue; every other field belongs to Bind and the lookups.
struct Z91_TableFunction {
    double defaultValue = 0.0;
    int32_t kind = Z91_TableUnusable;
    int32_t byRows = 0;
    int32_t transposed = 0;
    int32_t axesChecked = 1;
    VarArrayAccessData access{};
    int32_t xCode = 0;
    int32_t axisLineCached = -1;
    int32_t valueLineCached = -1;
    double xLo = 0.0;
    double xHi = 0.0;
    int32_t yCode = 0;
    double yLo = 0.0;
    double yHi = 0.0;
    double slope = 0.0;
    double intercept = 0.0;
    int32_t xLoIndex = 0;
    int32_t xHiIndex = 0;
    int32_t yLoIndex = 0;
    int32_t yHiIndex = 0;

    // Takes the variable's access data and classifies the table; kind tells the outcome. A
    // variable without data, with an empty or negative dimension, or not a matrix of doubles binds
    // as "no table", whose lookups all fail.
    void Bind(BlockVariable* accessor, int32_t flags);

    // Linear interpolation between the knots around x, linear extrapolation beyond the ends;
    // HugeDouble where the table has no value. False, with out unwritten, without a table or for a
    // line outside it; false with HugeDouble when the axis line cannot be examined. Either kind of
    // look-up may follow the other on one object: each drops the interval the other cached.
    bool Lookup1D(double x, double* out, int32_t axisLine, int32_t valueLine);
    // Along y, then along x. A line above 0 fixes that coordinate to the line; a fixed line outside
    // the table gives HugeDouble. False, with out unwritten, only without a table of 2 x 2 or more.
    bool Lookup2D(double x, int32_t xLine, double y, int32_t yLine, double* out);

    // The value queries: defaultValue wherever the table gives no value.
    double ValueAt(double x, int32_t axisLine, int32_t valueLine);
    double Value(double x, double y);
    double ValueOnYLine(double x, int32_t yLine);
    double ValueOnXLine(int32_t xLine, double y);
    // One argument: b, truncated toward zero, selects the value line; two: b is y.
    double Evaluate(double x, double b);

    // Sorts the table by one axis line when that line is out of order, moving whole lines. False
    // when the line starts with HugeDouble or holds one before its first descent, and for a line
    // or table that is not there. Both first mark the axes as checked.
    bool SortAxisLine(int32_t sortByRows, int32_t rows, int32_t cols, double* elements, int32_t line);
    // The same with position skip of the line never read, compared or moved.
    bool SortAxisLineSkipping(int32_t sortByRows, int32_t rows, int32_t cols, double* elements, int32_t line,
                              int32_t skip);

    static int32_t SharedStatus();

private:
    double* Elements() const { return static_cast<double*>(access.elements); }
    double Element(int32_t row, int32_t col) const;
    // The looked-up value (null when the look-up failed), or defaultValue where it is none.
    double Finish(const double* found) const;
};
