// The arithmetic mean of column 1 of a table.
#include <array>
#include <cstdint>

#include "framework/BlockVariables.h"
#include "framework/EntryPoint.h"

namespace {

class ColumnMean {
public:
    explicit ColumnMean(BlockRecord* r) : record(r) {}
    void CalcStep(void* extra);

    BlockRecord* record;
#define KIVBCPP_VARIABLE_TABLE "models/ColumnMean/Variables.def"
#include "framework/ModelVariables.inc"
};

// The layout that every block of this model has; the table must never move a variable.
static_assert(ColumnMean::AreaSize == 18);
static_assert(ColumnMean::Offsets == std::array{0, 1, 2, 10});

void ColumnMean::CalcStep(void* /*extra*/) {
    if (!X.HasData()) return;
    const int32_t rows = X.Rows();
    // The running sum lives in Mean itself, rounded to a double after every addition; a missing
    // column 1 adds 0.0 per row.
    Mean.Set(0.0);
    for (int32_t i = 0; i < rows; ++i) Mean.Set(Mean.Get() + X.Element(i, 1));
    // A table without rows gives 0/0, a quiet NaN: the older skeleton masks the exceptions.
    Mean.Set(Mean.Get() / static_cast<double>(rows));
}

}  // namespace

KIVBCPP_BLOCK_ENTRY_POINT(ColumnMean)
