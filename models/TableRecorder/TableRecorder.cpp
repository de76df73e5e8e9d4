// Records one input value per step as a row [row number, value]; the room flag reports whether
// the table was below 100 rows.
#include <array>

#include "framework/BlockVariables.h"
#include "framework/EntryPoint.h"
#include "models/shared/RecorderStep.h"

namespace {

class TableRecorder {
public:
    explicit TableRecorder(BlockRecord* r) : record(r) {}
    void CalcStep(void* extra);

    BlockRecord* record;
#define KIVBCPP_VARIABLE_TABLE "models/TableRecorder/Variables.def"
#include "framework/ModelVariables.inc"

    recorder::PendingRows pending;
};

// The layout that every block of this model has; the table must never move a variable.
static_assert(TableRecorder::AreaSize == 32);
static_assert(TableRecorder::Offsets == std::array{0, 1, 2, 3, 11, 19, 23, 24, 28});

void TableRecorder::CalcStep(void* /*extra*/) {
    recorder::RecordStep({Clear, Input, X, WarmUp, RowCount, HasRoom, nullptr}, recorder::FixedRowLimit, pending);
}

}  // namespace

KIVBCPP_BLOCK_ENTRY_POINT(TableRecorder)
