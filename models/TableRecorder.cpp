/*
 * Binds the block's variables in an order that Names, the signature and the argument list must
 * share, and leaves each step to the shared recorder.
 */
#include "models/TableRecorder.h"

#include "models/RecorderStep.h"

namespace {
constexpr const char* Names[] = {"Start", "Ready", "Clear", "Input", "X", "WarmUp", "HasRoom", "RowCount", "Reserved"};
}

void TableRecorder::BindVariables(void* varArea) {
    ::BindVariables<Signature>(varArea, Names, Start, Ready, Clear, Input, X, WarmUp, HasRoom, RowCount, Reserved);
}

void TableRecorder::CalcStep(void* /*extra*/) {
    recorder::RecordStep({Clear, Input, X, WarmUp, RowCount, HasRoom, nullptr}, recorder::FixedRowLimit);
}
