// The calculation step that the three row recorders share. They differ only in where their room
// flag lies and in the row limit, so each model passes its own variables and limit.
#pragma once

#include <cstdint>

#include "framework/BlockVariables.h"
#include "models/shared/Int32Arithmetic.h"

namespace recorder {

inline constexpr int32_t WarmUpSteps = 2;
inline constexpr int32_t TableColumns = 2;
inline constexpr int32_t FixedRowLimit = 100;

struct Variables {
    SignalVariable& Clear;
    DoubleVariable& Input;
    DoubleMatrixVariable& X;
    IntVariable& WarmUp;
    IntVariable& RowCount;
    SignalVariable& HasRoom;
    // Set once the limit is reached; null for recorders that have no such flag.
    SignalVariable* Full;
};

// Two warm-up steps, then one row [row number, Input] per step. The room flag and Full only
// report on the table's size before the append: recording goes on past the limit.
inline void RecordStep(const Variables& v, int32_t rowLimit) {
    if (!v.X.HasData()) v.X.Resize(0, TableColumns, 0);
    const int32_t rows = v.X.Rows();
    v.RowCount.Set(rows);

    if (v.WarmUp.Get() < WarmUpSteps) {
        v.WarmUp.Set(v.WarmUp.Get() + 1);
        v.HasRoom.Set(1);
        return;
    }

    const int32_t grownRows = WrappingAdd(rows, 1);
    v.X.Resize(grownRows, TableColumns, 1);
    // When the host could not grow the table, the row was not added: writing it would only
    // trip the host's index check on cells that do not exist.
    if (v.X.Rows() == grownRows && v.X.Cols() == TableColumns) {
        v.X.Element(rows, 0) = static_cast<double>(rows);
        v.X.Element(rows, 1) = v.Input.Get();
    }

    if (rows < rowLimit) {
        v.HasRoom.Set(1);
    } else {
        v.HasRoom.Set(0);
        if (v.Full != nullptr) v.Full->Set(1);
    }

    if (v.Clear.Get() != 0) {
        v.X.Resize(0, TableColumns, 0);
        v.Clear.Set(0);
        v.WarmUp.Set(0);
    }
}

}  // namespace recorder
