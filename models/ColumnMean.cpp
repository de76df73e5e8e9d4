#include "models/ColumnMean.h"

#include <cstdint>

namespace {
constexpr const char* Names[] = {"Start", "Ready", "X", "Mean"};
}

void ColumnMean::BindVariables(void* varArea) {
    ::BindVariables<Signature>(varArea, Names, Start, Ready, X, Mean);
}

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
