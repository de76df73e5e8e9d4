#include "models/ColumnJoin.h"

#include <cstdint>

#include "models/Int32Arithmetic.h"

namespace {
constexpr const char* Names[] = {"Start", "Ready", "X", "Y", "Z", "Reserved"};
}

void ColumnJoin::BindVariables(void* varArea) {
    ::BindVariables<Signature>(varArea, Names, Start, Ready, X, Y, Z, Reserved);
}

void ColumnJoin::CalcStep(void* /*extra*/) {
    if (!X.HasData()) return;
    Z.Assign(X);
    if (!Y.HasData()) return;

    const int32_t rowsY = Y.Rows();
    const int32_t colsX = X.Cols();
    const int32_t colsY = Y.Cols();
    // Column 0 of Y is left out; a Y without columns adds none and must not take X's last one.
    const int32_t addedCols = colsY > 1 ? colsY - 1 : 0;
    // Z keeps the copy of X at its rows and columns; Y decides the row count.
    Z.Resize(rowsY, WrappingAdd(colsX, addedCols), 1);
    for (int32_t i = 0; i < rowsY; ++i) {
        for (int32_t j = 1; j < colsY; ++j) {
            const double value = Y.Element(i, j);
            Z.Element(i, WrappingAdd(colsX, j - 1)) = value;
        }
    }
}
