/*
 * Binds the block's ten variables and leaves the work of each step to the shared
 * recorder::RecordStep.
 */
#include "models/LimitedTableRecorder.h"

#include "models/RecorderStep.h"

namespace {
constexpr const char* Names[] = {"Start",  "Ready",   "Clear",    "Input",    "X",
                                 "WarmUp", "HasRoom", "RowCount", "RowLimit", "Full"};
}

void LimitedTableRecorder::BindVariables(void* varArea) {
    ::BindVariables<Signature>(varArea, Names, Start, Ready, Clear, Input, X, WarmUp, HasRoom, RowCount, RowLimit,
                               Full);
}

void LimitedTableRecorder::CalcStep(void* /*extra*/) {
    // RowLimit is read anew in each step, so a changed limit counts from the next one.
    recorder::RecordStep({Clear, Input, X, WarmUp, RowCount, HasRoom, &Full}, RowLimit.Get());
}
