// The row recorder with the row limit as an input and a Full flag that, once raised, stays.
#include <array>

#include "framework/BlockVariables.h"
#include "framework/EntryPoint.h"
#include "models/shared/RecorderStep.h"

namespace {

class LimitedTableRecorder {
public:
    explicit LimitedTableRecorder(BlockRecord* r) : record(r) {}
    void CalcStep(void* extra);

    BlockRecord* record;
#define KIVBCPP_VARIABLE_TABLE "models/LimitedTableRecorder/Variables.def"
#include "framework/ModelVariables.inc"

    recorder::PendingRows pending;
};

// The layout that every block of this model has; the table must never move a variable.
static_assert(LimitedTableRecorder::AreaSize == 33);
static_assert(LimitedTableRecorder::Offsets == std::array{0, 1, 2, 3, 11, 19, 23, 24, 28, 32});

void LimitedTableRecorder::CalcStep(void* /*extra*/) {
    recorder::RecordStep({Clear, Input, X, WarmUp, RowCount, HasRoom, &Full}, RowLimit.Get(), pending);
}

}  // namespace

KIVBCPP_BLOCK_ENTRY_POINT(LimitedTableRecorder)
