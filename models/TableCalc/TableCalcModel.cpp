#include "models/TableCalc/TableCalcModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "abi/HostMeanings.h"
#include "framework/HugeDouble.h"
#include "framework/ServiceTable.h"
#include "platform/TickCount.h"
#include "support/tool/Z91Tool.h"

// The layout that every instance shares; the parameters follow at AreaSize.
static_assert(TableCalcModel::VariableCount == 24 && TableCalcModel::AreaSize == 78);
static_assert(TableCalcModel::Offsets ==
              std::array{0, 1, 2, 4, 6, 7, 8, 16, 17, 18, 22, 23, 24, 25, 26, 27, 28, 36, 37, 38, 46, 54, 62, 70});

namespace {

constexpr char OutOfMemoryText[] =
    "\xCC\xE0\xEB\xEE \xEF\xE0\xEC\xFF\xF2\xE8 \xE4\xEB\xFF \xF0\xE0\xE1\xEE\xF2\xFB "
    "\xF4\xEE\xF0\xEC\xE8\xF0\xEE\xE2\xE0\xF2\xE5\xEB\xFF \xF2\xE0\xE1\xEB\xE8\xF6\nOut of memory (";
constexpr char UnknownModeText[] =
    "\xC2\xED\xF3\xF2\xF0\xE5\xED\xED\xFF\xFF \xEE\xF8\xE8\xE1\xEA\xE0 \xE2\xFB\xF7\xE8\xF1\xEB\xE8\xF2\xE5\xEB\xFF "
    "\xF2\xE0\xE1\xEB\xE8\xF6 - \xED\xE5\xE8\xE7\xE2\xE5\xF1\xF2\xED\xFB\xE9 \xF0\xE5\xE6\xE8\xEC "
    "\xF0\xE0\xE1\xEE\xF2\xFB"
    "\nInternal error: unknown mode";

}  // namespace

void TableCalcModel::PostInit() {
    CalculatorCore::PostInit();
    RecalcNeeded = 1;
    record->flags |= BLOCK_FLAG_BIT18;
}

double TableCalcModel::RangeValue(int32_t r) const {
    switch (r) {
        case 0:
            return Arg_min.Get();
        case 1:
            return Arg_max.Get();
        default:
            return Arg_step.Get();
    }
}

void TableCalcModel::CalcStep(void* /*extra*/) {
    Ready.Set(0);
    if (Permissions_changed.Get() != 0) {
        const int32_t n = Permissions.HasData() ? Permissions.Rows() * Permissions.Cols() : 0;
        Permissions_changed.Set(0);
        Permitted.Set(1);
        const unsigned char* elements = n > 0 ? VarArrayElements(Permissions.Block()) : nullptr;
        for (int32_t e = 0; e < n; ++e) {
            if (elements[e] == 0) {
                Permitted.Set(0);
                break;
            }
        }
    }
    if (Permitted.Get() == 0) return;

    int32_t request = 0;
    if (CheckInputs(&request)) RecalcNeeded = 1;

    bool go = false;
    if (Start_param.Get() != 0) {
        go = true;
    } else {
        if (Start_cmd.Get() != 0) request = 1;
        if (noautostart_setup != 0) {
            go = Start_cmd.Get() != 0 && RecalcNeeded != 0;
            Start_cmd.Set(0);
        } else {
            go = RecalcNeeded != 0;
        }
    }

    if (go) {
        RecalcNeeded = 0;
        Start_param.Set(0);
        Start_cmd.Set(0);
        if (!StartBuild()) return;
        Started.Set(1);
        BuildStartTick = platform::GetTickCount();
    } else if (Mode.Get() == ModeIdle && request != 0 && noautostart_setup == 0) {
        // Nothing to recompute: the table that is there answers the request, and after a build
        // that failed it is no table: the failure stands until a build succeeds.
        Finished.Set(1);
        Completed.Set(1);
        Error.Set(lastBuildFailed_ ? 1 : 0);
        Elapsed.Set(0.0);
        Ready.Set(1);
        return;
    }

    switch (Mode.Get()) {
        case ModeBuilding:
            if (!building_) {
                // Building was written into Mode from outside: there is no grid to go on with.
                StopBuild();
                return;
            }
            BuildPortion();
            UpdateProgress();
            record->flags |= BLOCK_FLAG_BIT19;
            Ready.Set(1);
            Start.Set(1);
            Elapsed.Set(static_cast<double>(static_cast<uint32_t>(platform::GetTickCount() - BuildStartTick)) / 1000.0);
            return;
        case ModeIdle:
            return;
        default:
            KIV(kivStopCalc)();
            ResetOutputs();
            StopBuild();
            KIV(kivBlockMessageBox)(0, UnknownModeText, Texts.caption, MESSAGE_BOX_ERROR);
            return;
    }
}

bool TableCalcModel::CheckInputs(int32_t* request) {
    if (Inputs_changed.Get() == 0) return false;
    Inputs_changed.Set(0);
    *request = 1;
    return OfferChangedInputs();
}

void TableCalcModel::SetArgumentRange() {
    grid[0].min = Arg_min.Get();
    grid[0].max = Arg_max.Get();
    grid[0].step = Arg_step.Get();
}

bool TableCalcModel::StartBuild() {
    PointsDone = 0.0;
    PointsTotal = 1.0;
    CopyInputsToArgs();
    ResetOutputs();
    SetArgumentRange();
    Finished.Set(0);
    Error.Set(0);
    Completed.Set(0);
    Mode.Set(ModeBuilding);
    building_ = false;

    // A range without a usable lower end or count has no table: saying so beats a made-up point.
    if (Z91_GridPointCount(grid[0].min, grid[0].max, grid[0].step) < 1) {
        FailBuild();
        StopBuild();
        return false;
    }
    bool ok = grid[0].Build();
    grid[0].index = 0;
    if (ok) {
        const int32_t n = grid[0].values.count;
        VarArrayAccessData access{};
        Table.GetAccessData(&access);
        ok =
            KIV(kivResizeVarArray)(Table.valueAddress, n, 2, 0, nullptr) != 0 && Table.Rows() == n && Table.Cols() == 2;
        if (ok) {
            auto* rows = reinterpret_cast<double*>(VarArrayElements(Table.Block()));
            for (int32_t i = 0; i < n; ++i) rows[static_cast<std::size_t>(i) * 2] = grid[0].values.data[i];
            PointsTotal = n;
        }
    }
    if (!ok) {
        ReportOutOfMemory(0);
        return false;
    }
    building_ = true;
    return true;
}

double* TableCalcModel::WritableRows() {
    const Z91_Parameter& g = grid[0];
    VarArrayBlock* block = Table.Block();
    if (g.values.count <= 0 || block == nullptr || block->rows != g.values.count || block->cols != 2) return nullptr;
    return reinterpret_cast<double*>(VarArrayElements(block));
}

void TableCalcModel::BuildPortion() {
    const uint32_t t0 = platform::GetTickCount();
    Z91_Parameter& g = grid[0];
    // Nothing but this portion writes the Table until it ends, so its shape is checked once here
    // and the index once before the points.
    double* const rows = WritableRows();
    if (rows == nullptr) {
        StopBuild();
        return;
    }
    if (tactcount_setup <= 0) return;
    const int32_t count = g.values.count;
    const int32_t first = g.index;
    if (first < 0 || first >= count) {
        StopBuild();
        return;
    }
    // Everything the points need is held in locals while the portion runs: the function gets the
    // argument record's address, and the compiler would otherwise read every field again after
    // each call.
    double (*const function)(const double*) = instance.mainFunction;
    double* const arguments = ArgumentRecord;
    double* const swept = arguments + instance.sweptSlot;
    const double* point = g.values.data + first;
    double* value = rows + static_cast<std::size_t>(first) * 2 + 1;
    const double* const stop = point + std::min(tactcount_setup, count - first);
    const double* const last = g.values.data + (count - 1);
    // The clock is read after every point, so that one slow point ends the portion: the tick
    // count is one load from memory, cheap beside the cheapest user function.
    const platform::TickReader clock;
    bool finished = false;
    while (point < stop) {
        *swept = *point;
        try {
            *value = function(arguments);
        } catch (...) {
            *value = HugeDouble;
        }
        if (point == last) {
            finished = true;
            break;
        }
        ++point;
        value += 2;
        if (static_cast<uint32_t>(clock.Now() - t0) > PortionTimeLimit) break;
    }
    const int32_t index = static_cast<int32_t>(point - g.values.data);
    PointsDone += index - first + (finished ? 1 : 0);
    g.index = index;
    if (!finished) return;
    NextGridPoint(grid, 1);
    FinishBuild();
    Mode.Set(ModeIdle);
    building_ = false;
    Ready.Set(1);
}

void TableCalcModel::FinishBuild() {
    lastBuildFailed_ = false;
    grid[0].Clear();
    Calculated.Set(1);
    Progress.Set(1.0);
    Finished.Set(1);
    Completed.Set(1);
    Error.Set(0);
}

void TableCalcModel::EmptyTable() {
    VarArrayAccessData access{};
    Table.GetAccessData(&access);
    KIV(kivResizeVarArray)(Table.valueAddress, 0, 0, 0, nullptr);
    grid[0].Clear();
}

void TableCalcModel::FailBuild() {
    lastBuildFailed_ = true;
    EmptyTable();
    Calculated.Set(1);
    Progress.Set(0.0);
    Finished.Set(1);
    Error.Set(1);
    Completed.Set(1);
}

void TableCalcModel::ResetOutputs() {
    EmptyTable();
    Calculated.Set(0);
    Completed.Set(0);
    Error.Set(0);
}

void TableCalcModel::StopBuild() {
    building_ = false;
    Mode.Set(ModeIdle);
}

void TableCalcModel::ReportOutOfMemory(int32_t code) {
    KIV(kivStopCalc)();
    ResetOutputs();
    StopBuild();
    // The table was not built: the request stays, so that no later step answers "finished" on
    // the empty table.
    Error.Set(1);
    lastBuildFailed_ = true;
    RecalcNeeded = 1;
    char text[sizeof OutOfMemoryText + 16];
    std::snprintf(text, sizeof text, "%s%d)", OutOfMemoryText, static_cast<int>(code));
    KIV(kivBlockMessageBox)(0, text, Texts.caption, MESSAGE_BOX_ERROR);
}

void TableCalcModel::UpdateProgress() {
    if (Mode.Get() == ModeIdle) return;
    if (IsMissing(PointsTotal) || PointsTotal == 0.0) {
        Progress.Set(0.0);
        return;
    }
    const double progress = PointsDone / PointsTotal;
    Progress.Set(std::isfinite(progress) ? progress : 0.0);
}

void TableCalcModel::OnCalcStart() {
    if (KIV(kivCalcProcessNeverStarted)() != 0) RecalcNeeded = 1;
    Start.Set(1);
}
