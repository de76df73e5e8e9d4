// Passes X on when Selector is 0, Y otherwise.
#include <array>

#include "framework/BlockVariables.h"
#include "framework/EntryPoint.h"

namespace {

class MatrixSelector {
public:
    explicit MatrixSelector(BlockRecord* r) : record(r) {}
    void CalcStep(void* extra);

    BlockRecord* record;
#define KIVBCPP_VARIABLE_TABLE "models/MatrixSelector/Variables.def"
#include "framework/ModelVariables.inc"
};

// The layout that every block of this model has; the table must never move a variable.
static_assert(MatrixSelector::AreaSize == 30);
static_assert(MatrixSelector::Offsets == std::array{0, 1, 2, 10, 14, 22});

void MatrixSelector::CalcStep(void* /*extra*/) {
    // Copied in every step, with or without data: Z always mirrors the selected input.
    if (Selector.Get() == 0) {
        Z.Assign(X);
    } else {
        Z.Assign(Y);
    }
}

}  // namespace

KIVBCPP_BLOCK_ENTRY_POINT(MatrixSelector)
