#include "models/SmoothingFilter.h"

#include <cstdint>

namespace {
constexpr const char* Names[] = {"Start", "Ready", "X", "Y"};
}

void SmoothingFilter::BindVariables(void* varArea) {
    ::BindVariables<Signature>(varArea, Names, Start, Ready, X, Y);
}

void SmoothingFilter::CalcStep(void* /*extra*/) {
    if (!X.HasData()) return;
    const int32_t rows = X.Rows();
    const int32_t cols = X.Cols();
    Y.Resize(rows, cols, 0);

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
