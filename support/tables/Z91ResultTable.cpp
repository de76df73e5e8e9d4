/*
 * Stores computed function values over one or two argument lists and writes them into host matrix
 * outputs. Allocate makes room filled with HugeDouble, Grow enlarges it for points added since a
 * list's previousCount and keeps the old values, and WriteOutputs resizes, fills and, when points
 * were added, sorts each bound matrix. Only the outputs are sorted; stored values stay in the
 * order of the list. Neither Grow nor WriteOutputs moves previousCount on, so it must still hold
 * the old count when they run.
 */
#include "support/tables/Z91ResultTable.h"

#include <algorithm>
#include <cstring>

#include "framework/BlockVariables.h"
#include "framework/HugeDouble.h"
#include "framework/ServiceTable.h"
#include "support/tables/HostArrays.h"
#include "support/tables/Z91MatrixSort.h"

namespace {

int32_t CountOf(const Z91_ArgumentList* list) {
    return list != nullptr ? list->points.count : 0;
}

const double* PointsOf(const Z91_ArgumentList* list) {
    return list != nullptr ? list->points.data : nullptr;
}

int32_t PreviousCountOf(const Z91_ArgumentList* list) {
    return list != nullptr ? list->previousCount : 0;
}

// A list the outputs can be written from: doubles, and at least one of them.
bool HasPoints(const Z91_ArgumentList* list) {
    return PointsOf(list) != nullptr && CountOf(list) > 0;
}

// How much of a list the owner says is computed, kept inside the list.
int32_t DoneOf(int32_t done, int32_t count, int32_t partial) {
    // With 5 points, a partial write turns a done count of 7 into 5 and one of -1 into 0; a full
    // write ignores the done count.
    return partial != 0 ? std::clamp(done, 0, count) : count;
}

void FillMissing(double* values, std::size_t count) {
    std::fill(values, values + count, HugeDouble);
}

// Starts writing one output: its ready flag drops, and it must be a matrix of doubles (with or
// without data: a fresh output has none yet). Null for an output that is passed over.
void* BeginOutput(const Z91_OutputBinding& binding) {
    // The flag drops before the type check, so an output that is passed over is also marked not
    // ready.
    if (binding.readyFlag != nullptr) *binding.readyFlag = 0;
    void* address = binding.accessor->GetValueAddress();
    return IsDoubleMatrix(address) ? address : nullptr;
}

// An output that cannot take the table is emptied rather than left showing an older one.
void EmptyOutput(void* address, int32_t& outputError) {
    KIV(kivResizeVarArray)(address, 0, 0, 0, nullptr);
    // The error lasts for the rest of the pass: later outputs are still written, but WriteOutputs
    // then returns false.
    outputError = 1;
}

}  // namespace

// --- one argument -----------------------------------------------------------------------------

void Z91_ResultTable1D::FreeValues() {
    KIV(kivFree)(values);
    values = nullptr;
    rows = 0;
}

void Z91_ResultTable1D::Reset() {
    ownArguments.points.Free();
    ownArguments.previousCount = 0;
    // A list other than the table's own is only let go here; it is neither freed nor reset.
    arguments = &ownArguments;
    FreeValues();
    functions = 0;
    rowsDone = 0;
    outputError = 0;
    argumentId = -1;
    Z91_FreeOutputBindings(&bindings);
}

bool Z91_ResultTable1D::Allocate() {
    const int32_t n = CountOf(arguments);
    rowsDone = 0;
    outputError = 0;
    FreeValues();
    // A table without points or functions is a valid empty one, not a failure.
    if (n <= 0 || functions <= 0) return true;
    const int64_t cells = static_cast<int64_t>(n) * functions;
    values = AllocateHostArray<double>(cells);
    if (values == nullptr) {
        // With functions at 0, ValueAt answers HugeDouble and Grow allocates nothing until
        // functions is set again.
        functions = 0;
        return false;
    }
    rows = n;
    FillMissing(values, static_cast<std::size_t>(cells));
    return true;
}

// Answers the number of points added, 0 when there are none, and -1 when the list has shrunk or
// storage cannot be had. On -1 the old block is still in place.
int32_t Z91_ResultTable1D::Grow() {
    const int32_t n = CountOf(arguments);
    const int32_t previous = std::max(PreviousCountOf(arguments), 0);
    if (n < 0 || n < previous) return -1;
    if (n == previous) return 0;
    if (functions <= 0) return n - previous;
    const int64_t cells = static_cast<int64_t>(n) * functions;
    double* grown = AllocateHostArray<double>(cells);
    if (grown == nullptr) return -1;
    // Only rows the old block really holds are copied, whatever the owner's count says.
    const int32_t kept = values != nullptr ? std::min(previous, rows) : 0;
    // Growing from 5 to 8 points with 2 functions gives 16 cells: the first 10 are copied, the
    // last 6 become HugeDouble, and the answer is 3.
    const auto keptCells = static_cast<std::size_t>(kept) * static_cast<std::size_t>(functions);
    if (keptCells > 0) std::memcpy(grown, values, keptCells * sizeof(double));
    FillMissing(grown + keptCells, static_cast<std::size_t>(cells) - keptCells);
    KIV(kivFree)(values);
    values = grown;
    rows = n;
    return n - previous;
}

double Z91_ResultTable1D::ValueAt(int32_t row, int32_t function) const {
    // rows is 0 whenever there is no block, so the row test also guards against null values.
    if (function < 0 || function >= functions || row < 0 || row >= rows) return HugeDouble;
    // With 3 functions, row 2 of function 1 is at 2 * 3 + 1 = 7.
    return values[static_cast<std::size_t>(row) * static_cast<std::size_t>(functions) +
                  static_cast<std::size_t>(function)];
}

bool Z91_ResultTable1D::WriteOutputs(int32_t partial) {
    const int32_t n = CountOf(arguments);
    outputError = 0;
    // Having nothing to write is not an error. When rows differs from n, the storage has not
    // followed the list, and its rows would not line up with the points.
    if (rows != n || !HasPoints(arguments) || values == nullptr || argumentId < 0) return true;
    const double* points = PointsOf(arguments);
    const int32_t done = DoneOf(rowsDone, n, partial);

    for (Z91_OutputBinding* binding = bindings; binding != nullptr; binding = binding->next) {
        if (binding->accessor == nullptr || binding->count <= 0) continue;
        void* address = BeginOutput(*binding);
        const int32_t last = binding->LargestTargetColumn();
        // Column 0 belongs to the argument, so a binding needs a target of at least 1. The test
        // follows BeginOutput so that the ready flag has dropped by then.
        if (last < 1 || address == nullptr) continue;
        // Targets 1 and 3 give four columns: the argument in 0, values in 1 and 3, and HugeDouble
        // in 2.
        const int64_t cols = static_cast<int64_t>(last) + 1;
        double* out = ResizeDoubleMatrix(address, n, cols);
        if (out == nullptr) {
            EmptyOutput(address, outputError);
            continue;
        }
        const auto width = static_cast<std::size_t>(cols);
        for (int32_t r = 0; r < n; ++r) {
            double* row = out + static_cast<std::size_t>(r) * width;
            row[0] = points[r];
            // The resize does not keep the contents, so the row is filled first; unmapped columns
            // and rows not yet done then read as missing.
            FillMissing(row + 1, width - 1);
            if (r >= done) continue;
            for (int32_t k = 0; k < binding->count; ++k)
                if (binding->targetColumns[k] > 0)
                    row[binding->targetColumns[k]] = ValueAt(r, binding->sourceColumns[k]);
        }
        if (binding->readyFlag != nullptr) *binding->readyFlag = 1;
        // Sorting the output alone, by the argument in column 0, keeps stored row r tied to point
        // r of the list.
        if (n != PreviousCountOf(arguments)) Z91_SortRowsByColumnAsc(out, n, static_cast<int32_t>(cols), 0);
    }
    return outputError == 0;
}

// --- two arguments ----------------------------------------------------------------------------

void Z91_ResultTable2D::FreeBlocks() {
    // xCount is still needed here as the number of block pointers, so the counts are zeroed last.
    if (blocks != nullptr)
        for (int32_t i = 0; i < xCount; ++i) KIV(kivFree)(blocks[i]);
    KIV(kivFree)(blocks);
    blocks = nullptr;
    xCount = yCount = 0;
}

void Z91_ResultTable2D::Reset() {
    ownX.points.Free();
    ownY.points.Free();
    ownX.previousCount = ownY.previousCount = 0;
    xArguments = &ownX;
    yArguments = &ownY;
    FreeBlocks();
    functions = 0;
    xArgumentId = yArgumentId = -1;
    xDone = yDone = 0;
    outputError = 0;
    Z91_FreeOutputBindings(&bindings);
}

// One block holds the values of one x, ordered by y and then by function. The first keptY rows
// come from old and the rest is HugeDouble. old is only read; freeing it is left to the caller.
double* Z91_ResultTable2D::NewBlock(int32_t ny, const double* old, int32_t keptY) const {
    const int64_t cells = static_cast<int64_t>(ny) * functions;
    double* block = AllocateHostArray<double>(cells);
    if (block == nullptr) return nullptr;
    const auto keptCells = old != nullptr ? static_cast<std::size_t>(keptY) * static_cast<std::size_t>(functions) : 0;
    if (keptCells > 0) std::memcpy(block, old, keptCells * sizeof(double));
    FillMissing(block + keptCells, static_cast<std::size_t>(cells) - keptCells);
    return block;
}

bool Z91_ResultTable2D::Allocate() {
    const int32_t nx = CountOf(xArguments);
    const int32_t ny = CountOf(yArguments);
    xDone = yDone = 0;
    outputError = 0;
    FreeBlocks();
    if (nx <= 0 || ny <= 0 || functions <= 0) return true;
    blocks = AllocateHostArray<double*>(nx);
    if (blocks == nullptr) return false;
    // The counts are set before the blocks are made, so that FreeBlocks can release a partly
    // filled table.
    xCount = nx;
    yCount = ny;
    bool complete = true;
    for (int32_t i = 0; i < nx; ++i) {
        blocks[i] = NewBlock(ny, nullptr, 0);
        // The remaining blocks are still tried, so each slot holds either a block or null. ValueAt
        // reads a null one as HugeDouble.
        if (blocks[i] == nullptr) complete = false;
    }
    return complete;
}

bool Z91_ResultTable2D::Grow() {
    const int32_t nx = CountOf(xArguments);
    const int32_t ny = CountOf(yArguments);
    const int32_t previousX = PreviousCountOf(xArguments);
    const int32_t previousY = PreviousCountOf(yArguments);
    if (nx == previousX && ny == previousY) return true;
    if (nx < previousX || ny < previousY || nx < 0 || ny < 0) return false;
    if (functions <= 0) return true;
    // Points in only one direction make no cells, so no blocks are kept.
    if (nx == 0 || ny == 0) {
        FreeBlocks();
        return true;
    }

    // Everything new is allocated before anything old is let go, so that a host without memory
    // leaves the table exactly as it was.
    auto** grown = AllocateHostArray<double*>(nx);
    if (grown == nullptr) return false;
    const int32_t keptX = blocks != nullptr ? std::min(xCount, nx) : 0;
    // A new y count changes the size of the blocks, so all are rebuilt. When only x grows, say
    // from 3 to 5, the three old blocks are taken over by pointer and two are allocated.
    const bool newY = ny != previousY || ny != yCount;
    // The clamp keeps the copy inside both the old and the new blocks, whatever previousCount
    // says.
    const int32_t keptY = std::clamp(previousY, 0, std::min(yCount, ny));
    bool complete = true;
    for (int32_t i = 0; i < nx; ++i) {
        if (i < keptX && !newY) {
            grown[i] = blocks[i];
            continue;
        }
        grown[i] = NewBlock(ny, i < keptX ? blocks[i] : nullptr, keptY);
        if (grown[i] == nullptr) complete = false;
    }
    // Slots before firstNew are shared with the old table. Freeing them after a failure would
    // leave blocks pointing at released memory.
    const int32_t firstNew = newY ? 0 : keptX;
    if (!complete) {
        for (int32_t i = firstNew; i < nx; ++i) KIV(kivFree)(grown[i]);
        KIV(kivFree)(grown);
        return false;
    }
    // Blocks taken over by pointer must survive; those that were copied, or lie beyond keptX, are
    // released.
    if (blocks != nullptr)
        for (int32_t i = 0; i < xCount; ++i)
            if (i >= keptX || newY) KIV(kivFree)(blocks[i]);
    KIV(kivFree)(blocks);
    blocks = grown;
    xCount = nx;
    yCount = ny;
    return true;
}

double Z91_ResultTable2D::ValueAt(int32_t x, int32_t y, int32_t function) const {
    if (blocks == nullptr || x < 0 || x >= xCount || y < 0 || y >= yCount || function < 0 || function >= functions)
        return HugeDouble;
    // A block the host had no memory for holds nothing computed.
    const double* block = blocks[x];
    if (block == nullptr) return HugeDouble;
    return block[static_cast<std::size_t>(y) * static_cast<std::size_t>(functions) +
                 static_cast<std::size_t>(function)];
}

bool Z91_ResultTable2D::WriteOutputs(int32_t partial) {
    const int32_t nx = CountOf(xArguments);
    const int32_t ny = CountOf(yArguments);
    outputError = 0;
    // The block counts must match both lists, so that x[i], y[j] and the blocks cover the same
    // ranges below.
    if (!HasPoints(xArguments) || !HasPoints(yArguments) || xArgumentId < 0 || yArgumentId < 0 || blocks == nullptr ||
        xCount != nx || yCount != ny)
        return true;
    const double* x = PointsOf(xArguments);
    const double* y = PointsOf(yArguments);
    const int32_t xd = DoneOf(xDone, nx, partial);
    const int32_t yd = DoneOf(yDone, ny, partial);
    const bool xChanged = nx != PreviousCountOf(xArguments);
    const bool yChanged = ny != PreviousCountOf(yArguments);

    for (Z91_OutputBinding* binding = bindings; binding != nullptr; binding = binding->next) {
        if (binding->accessor == nullptr) continue;
        void* address = BeginOutput(*binding);
        if (address == nullptr) continue;
        // Two x points and three y points give a 3 x 4 output, or 4 x 3 when transposed; the extra
        // line each way is the header.
        const bool transposed = binding->transposed != 0;
        // The header row carries y, the header column x; transposed exchanges them.
        const int64_t outRows = static_cast<int64_t>(transposed ? ny : nx) + 1;
        const int64_t outCols = static_cast<int64_t>(transposed ? nx : ny) + 1;
        double* out = ResizeDoubleMatrix(address, outRows, outCols);
        if (out == nullptr) {
            EmptyOutput(address, outputError);
            continue;
        }
        const auto width = static_cast<std::size_t>(outCols);
        auto cell = [&](int64_t r, int64_t c) -> double& {
            return out[static_cast<std::size_t>(r) * width + static_cast<std::size_t>(c)];
        };
        // The corner belongs to neither header, and both sorts leave it in place because they keep
        // row 0 or column 0 still.
        cell(0, 0) = HugeDouble;
        for (int32_t i = 0; i < nx; ++i) (transposed ? cell(0, 1 + i) : cell(1 + i, 0)) = x[i];
        for (int32_t j = 0; j < ny; ++j) (transposed ? cell(1 + j, 0) : cell(0, 1 + j)) = y[j];
        for (int32_t i = 0; i < nx; ++i)
            for (int32_t j = 0; j < ny; ++j) {
                // A value needs both its x and its y done: with 2 of 4 x points and all 3 y points
                // done, 6 cells are read from the table and the other 6 are HugeDouble.
                const double value = i < xd && j < yd ? ValueAt(i, j, binding->functionIndex) : HugeDouble;
                (transposed ? cell(1 + j, 1 + i) : cell(1 + i, 1 + j)) = value;
            }
        const auto r = static_cast<int32_t>(outRows);
        const auto c = static_cast<int32_t>(outCols);
        // Each sort moves whole lines with their header cells, so ordering one direction does not
        // undo the other.
        if (xChanged)
            transposed ? Z91_SortColumnsByRowKeepFirst(out, r, c, 0) : Z91_SortRowsByColumnKeepFirst(out, r, c, 0);
        if (yChanged)
            transposed ? Z91_SortRowsByColumnKeepFirst(out, r, c, 0) : Z91_SortColumnsByRowKeepFirst(out, r, c, 0);
        if (binding->readyFlag != nullptr) *binding->readyFlag = 1;
    }
    return outputError == 0;
}
