// The calculation step that the three row recorders share. They differ only in where their room
// flag lies and in the row limit, so each model passes its own variables and limit.
#pragma once

#include <cstdint>
#include <vector>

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

// Rows whose append the host could not make room for, oldest first. They go into the table, in
// order and under the numbers they would have had, as soon as the host can grow it: a passing
// shortage of memory delays rows but loses none. Kept in the model object, since the block has no
// variable for them; a clear drops them with the rows before them.
class PendingRows {
public:
    bool Empty() const { return values_.empty(); }
    int32_t Count() const { return static_cast<int32_t>(values_.size()); }
    const double* Values() const { return values_.data(); }
    // False when even the plug-in's own heap is exhausted: the row is then lost.
    bool Add(double value) noexcept {
        try {
            values_.push_back(value);
            return true;
        } catch (...) {
            return false;
        }
    }
    void Clear() { values_.clear(); }

private:
    std::vector<double> values_;
};

// Appends count rows [row number, value] at the table's end. False, with the table as it was,
// when the host could not grow it: writing them would only trip the host's index check on cells
// that do not exist.
inline bool AppendRows(DoubleMatrixVariable& x, const double* values, int32_t count) {
    const int32_t rows = x.Rows();
    const int32_t grownRows = WrappingAdd(rows, count);
    x.Resize(grownRows, TableColumns, 1);
    if (x.Rows() != grownRows || x.Cols() != TableColumns) return false;
    for (int32_t i = 0; i < count; ++i) {
        x.Element(rows + i, 0) = static_cast<double>(rows + i);
        x.Element(rows + i, 1) = values[i];
    }
    return true;
}

// Two warm-up steps, then one row [row number, Input] per step. The room flag and Full only
// report on the table's size before the append: recording goes on past the limit.
inline void RecordStep(const Variables& v, int32_t rowLimit, PendingRows& pending) {
    if (!v.X.HasData()) v.X.Resize(0, TableColumns, 0);
    if (!pending.Empty() && AppendRows(v.X, pending.Values(), pending.Count())) pending.Clear();
    const int32_t rows = v.X.Rows();
    v.RowCount.Set(rows);

    if (v.WarmUp.Get() < WarmUpSteps) {
        v.WarmUp.Set(v.WarmUp.Get() + 1);
        v.HasRoom.Set(1);
        return;
    }

    // This step's row comes behind any that still wait, and is numbered so.
    const int32_t row = WrappingAdd(rows, pending.Count());
    const double input = v.Input.Get();
    if (!pending.Empty() || !AppendRows(v.X, &input, 1)) pending.Add(input);

    if (row < rowLimit) {
        v.HasRoom.Set(1);
    } else {
        v.HasRoom.Set(0);
        if (v.Full != nullptr) v.Full->Set(1);
    }

    if (v.Clear.Get() != 0) {
        v.X.Resize(0, TableColumns, 0);
        pending.Clear();
        v.Clear.Set(0);
        v.WarmUp.Set(0);
    }
}

}  // namespace recorder
