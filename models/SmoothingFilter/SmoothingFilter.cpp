// Smooths column 1 of a table exponentially down its rows, with 1/n (n rows) as the weight of
// each new value; column 0 passes through.
#include <array>
#include <cstdint>

#include "framework/BlockVariables.h"
#include "framework/EntryPoint.h"

namespace {

class SmoothingFilter {
public:
    explicit SmoothingFilter(BlockRecord* r) : record(r) {}
    void CalcStep(void* extra);

    BlockRecord* record;
#define KIVBCPP_VARIABLE_TABLE "models/SmoothingFilter/Variables.def"
#include "framework/ModelVariables.inc"
};

// The layout that every block of this model has; the table must never move a variable.
static_assert(SmoothingFilter::AreaSize == 18);
static_assert(SmoothingFilter::Offsets == std::array{0, 1, 2, 10});

void SmoothingFilter::CalcStep(void* /*extra*/) {
    if (!X.HasData()) return;
    const int32_t rows = X.Rows();
    const int32_t cols = X.Cols();
    Y.Resize(rows, cols, 0);
    // A Y the host could not resize keeps the last result it showed: writing into it would mix
    // this step's values into that table.
    if (!Y.HasData() || Y.Rows() != rows || Y.Cols() != cols) return;

    Y.Element(0, 0) = X.Element(0, 0);
    Y.Element(0, 1) = X.Element(0, 1);
    // The weight depends on the table's current length, so the same rows smooth differently
    // once rows are added; every row is recomputed each step.
    const double count = static_cast<double>(rows);
    const double keptShare = static_cast<double>(rows - 1);
    for (int32_t i = 1; i < rows; ++i) {
        Y.Element(i, 0) = X.Element(i, 0);
        const double previous = Y.Element(i - 1, 1);
        const double carried = (keptShare * previous) / count;
        const double input = X.Element(i, 1);
        Y.Element(i, 1) = input / count + carried;
    }
}

}  // namespace

KIVBCPP_BLOCK_ENTRY_POINT(SmoothingFilter)
