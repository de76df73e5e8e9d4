// Tables of function values over one or two argument lists, kept in host memory with HugeDouble
// for every value not computed yet, and written into the host matrix outputs bound to them with
// the arguments as header column (and header row).
//
// The owner resets a table, sets its function count, argument lists and argument ids, allocates,
// fills values while it computes (advancing rowsDone, or xDone and yDone), grows the table when
// the argument lists get longer and writes the outputs to show it.
#pragma once

#include <cstdint>

#include "support/tables/Z91DoubleBuffer.h"
#include "support/tables/Z91OutputBinding.h"

// The argument values of a result table. previousCount is the argument count when the table last
// grew; the owner keeps it.
struct Z91_ArgumentList {
    Z91_DoubleBuffer points;
    int32_t previousCount = 0;
};

class Z91_ResultTable1D {
public:
    Z91_ResultTable1D() = default;
    Z91_ResultTable1D(const Z91_ResultTable1D&) = delete;
    Z91_ResultTable1D& operator=(const Z91_ResultTable1D&) = delete;
    ~Z91_ResultTable1D() { Reset(); }

    // Releases everything: values, own arguments and bindings.
    void Reset();
    // Values for every argument, all HugeDouble. False when the host has no memory (functions 0).
    bool Allocate();
    // Rows added since the list's previous count (their values HugeDouble), 0 when none, -1 when
    // the list got shorter or the host has no memory (the old values stay).
    int32_t Grow();
    // Writes every bound output: the arguments in column 0 (sorted when the count changed), the
    // mapped functions' values in their columns, HugeDouble in every cell not computed yet (with
    // partial, rows from rowsDone on). False when an output could not be resized; it is then
    // emptied and the others are still written.
    bool WriteOutputs(int32_t partial);

    Z91_ArgumentList ownArguments;
    Z91_ArgumentList* arguments = &ownArguments;
    int32_t argumentId = -1;
    int32_t rows = 0;
    int32_t functions = 0;
    double* values = nullptr;  // value of function f at argument r: values[r * functions + f]
    int32_t rowsDone = 0;
    int32_t outputError = 0;
    Z91_OutputBinding* bindings = nullptr;

private:
    void FreeValues();
    double ValueAt(int32_t row, int32_t function) const;
};

class Z91_ResultTable2D {
public:
    Z91_ResultTable2D() = default;
    Z91_ResultTable2D(const Z91_ResultTable2D&) = delete;
    Z91_ResultTable2D& operator=(const Z91_ResultTable2D&) = delete;
    ~Z91_ResultTable2D() { Reset(); }

    void Reset();
    // One block of values per x argument, all HugeDouble. False when the host has no memory; the
    // blocks that could be allocated stay, the others read as HugeDouble.
    bool Allocate();
    // Extends the blocks to longer argument lists, new values HugeDouble. False when a list got
    // shorter or the host has no memory; the table is then as it was.
    bool Grow();
    // Writes every bound output: HugeDouble in the corner, one argument list along row 0, the
    // other down column 0 (which way is the binding's transposed), the binding's function's values
    // inside, HugeDouble where not computed yet.
    bool WriteOutputs(int32_t partial);

    Z91_ArgumentList ownX;
    Z91_ArgumentList ownY;
    Z91_ArgumentList* xArguments = &ownX;
    int32_t xArgumentId = -1;
    Z91_ArgumentList* yArguments = &ownY;
    int32_t yArgumentId = -1;
    int32_t xCount = 0;
    int32_t yCount = 0;
    int32_t functions = 0;
    double** blocks = nullptr;  // value of function f at (x i, y j): blocks[i][j * functions + f]
    int32_t xDone = 0;
    int32_t yDone = 0;
    int32_t outputError = 0;
    Z91_OutputBinding* bindings = nullptr;

private:
    void FreeBlocks();
    double ValueAt(int32_t x, int32_t y, int32_t function) const;
    // A block of ny x functions doubles: the first keptY rows of old (may be null), HugeDouble
    // for the rest. Null when the host has no memory.
    double* NewBlock(int32_t ny, const double* old, int32_t keptY) const;
};
