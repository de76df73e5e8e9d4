/*
 * Binds the variables with Reserved before RowCount and HasRoom last; the shared recorder receives
 * them in its own field order, so this layout doesn't affect it.
 */
#include "models/TableRecorderFlagLast.h"

#include "models/RecorderStep.h"

namespace {
constexpr const char* Names[] = {"Start", "Ready", "Clear", "Input", "X", "WarmUp", "Reserved", "RowCount", "HasRoom"};
}

void TableRecorderFlagLast::BindVariables(void* varArea) {
    ::BindVariables<Signature>(varArea, Names, Start, Ready, Clear, Input, X, WarmUp, Reserved, RowCount, HasRoom);
}

void TableRecorderFlagLast::CalcStep(void* /*extra*/) {
    recorder::RecordStep({Clear, Input, X, WarmUp, RowCount, HasRoom, nullptr}, recorder::FixedRowLimit);
}
