// Joins two tables side by side: X, then the columns of Y from column 1 on, rows paired by
// position.
#include <array>
#include <cstdint>

#include "framework/BlockVariables.h"
#include "framework/EntryPoint.h"
#include "models/shared/Int32Arithmetic.h"

namespace {

class ColumnJoin {
public:
    explicit ColumnJoin(BlockRecord* r) : record(r) {}
    void CalcStep(void* extra);

    BlockRecord* record;
#define KIVBCPP_VARIABLE_TABLE "models/ColumnJoin/Variables.def"
#include "framework/ModelVariables.inc"
};

// The layout that every block of this model has; the table must never move a variable.
static_assert(ColumnJoin::AreaSize == 27);
static_assert(ColumnJoin::Offsets == std::array{0, 1, 2, 10, 18, 26});

void ColumnJoin::CalcStep(void* /*extra*/) {
    if (!X.HasData()) return;
    Z.Assign(X);
    // A copy the host could not make leaves Z as it was; joining Y onto that would give neither
    // the last table nor this one.
    if (!Z.HasData() || Z.Rows() != X.Rows() || Z.Cols() != X.Cols()) return;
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

}  // namespace

KIVBCPP_BLOCK_ENTRY_POINT(ColumnJoin)
