// The row recorder of TableRecorder with the room flag as the last variable, behind RowCount.
#include <array>

#include "framework/BlockVariables.h"
#include "framework/EntryPoint.h"
#include "models/shared/RecorderStep.h"

namespace {

class TableRecorderFlagLast {
public:
    explicit TableRecorderFlagLast(BlockRecord* r) : record(r) {}
    void CalcStep(void* extra);

    BlockRecord* record;
#define KIVBCPP_VARIABLE_TABLE "models/TableRecorderFlagLast/Variables.def"
#include "framework/ModelVariables.inc"

    recorder::PendingRows pending;
};

// The layout that every block of this model has; the table must never move a variable.
static_assert(TableRecorderFlagLast::AreaSize == 32);
static_assert(TableRecorderFlagLast::Offsets == std::array{0, 1, 2, 3, 11, 19, 23, 27, 31});

void TableRecorderFlagLast::CalcStep(void* /*extra*/) {
    recorder::RecordStep({Clear, Input, X, WarmUp, RowCount, HasRoom, nullptr}, recorder::FixedRowLimit, pending);
}

}  // namespace

KIVBCPP_BLOCK_ENTRY_POINT(TableRecorderFlagLast)
