// A whole table built by a tabulator block through the host, step after step, against a bare loop
// that evaluates the same built-in function over the same grid and stores argument and value in a
// table of its own. The builder's own cost per point, which includes a reading of the clock after
// every point, shows against tabulator9's cheap function (goal 1.3) and vanishes behind
// tabulator10's integral (goal 1.02). The host's matrix and plug-in
// memory at the peak of a build is reported per table row against the 16 bytes a row holds.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/PairedRatios.h"
#include "host/CallLog.h"
#include "host/Host.h"
#include "host/Ledger.h"
#include "plugins/tabulator10/UserFunction.h"
#include "plugins/tabulator9/UserFunction.h"
#include "tests/BlockVariable.h"

namespace {

struct Grid {
    double min, max, step;
    int32_t points;
};

// tabulator9: x over 100000 points; tabulator10: y over 2000 points, each an integral.
constexpr Grid Tabulator9Grid{0.0, 99999.0, 1.0, 100000};
constexpr Grid Tabulator10Grid{0.0, 1999.0, 1.0, 2000};

host::HostBlock& NewBlock(const char* plugin, const Grid& grid) {
    host::Host& host = host::Host::Instance();
    host::HostBlock& block = host.CreateBlock(host.LoadPlugin(std::string(KIV_PLUGIN_DIR) + "/" + plugin + ".so"),
                                              std::string("bench_") + plugin);
    SetVariable<double>(block, "Arg_min", grid.min);
    SetVariable<double>(block, "Arg_max", grid.max);
    SetVariable<double>(block, "Arg_step", grid.step);
    SetVariable<double>(block, "a", 1.0);
    SetVariable<double>(block, "b", 2.0);
    SetVariable<double>(block, "k", 1.0);
    SetVariable<uint8_t>(block, "Permissions_changed", 1);
    return block;
}

// Builds the table anew (a received parameter forces the start), one step after another.
void BuildThroughHost(benchmark::State& state, const char* plugin, const Grid& grid, void (*setUp)(host::HostBlock&)) {
    host::HostBlock& block = NewBlock(plugin, grid);
    if (setUp != nullptr) setUp(block);
    host::Host& host = host::Host::Instance();
    host::MemoryLedger& ledger = host::MemoryLedger::Instance();
    const std::size_t before = ledger.LiveBytes(host::Pool::Matrix) + ledger.LiveBytes(host::Pool::Plugin);
    std::size_t peak = 0;
    for (auto _ : state) {
        ledger.ResetPeak(host::Pool::Matrix);
        ledger.ResetPeak(host::Pool::Plugin);
        SetVariable<uint8_t>(block, "Start_param", 1);
        do {
            host.SendEvent(block, BLOCK_EVENT_CALCULATE);
        } while (GetVariable<int32_t>(block, "Mode") != 0);
        const std::size_t used = ledger.PeakBytes(host::Pool::Matrix) + ledger.PeakBytes(host::Pool::Plugin);
        if (used > peak) peak = used;
    }
    if (GetVariable<uint8_t>(block, "Error") != 0 || host.Matrix(block.VariableAddress("Table")).Rows() != grid.points)
        state.SkipWithError("the block did not build its table");
    state.counters["peak_bytes_per_row"] = static_cast<double>(peak - before) / grid.points;
    state.SetItemsProcessed(state.iterations() * grid.points);
    host.DestroyBlock(block.handle);
}

// The same grid, the same function, the results stored row by row. Like the block, each build
// takes fresh storage for its grid and its table (zeroed, as the host's is); with warm, the
// storage of the first build serves every later one, which no block can do.
template <int SweptSlot, int Arguments>
void BareLoop(benchmark::State& state, const Grid& grid, double (*function)(const double*),
              const double (&parameters)[Arguments], bool warm) {
    std::vector<double> values(static_cast<std::size_t>(grid.points));
    std::vector<double> table(2 * values.size());
    double record[Arguments];
    for (auto _ : state) {
        if (!warm) {
            std::vector<double>(values.size()).swap(values);
            std::vector<double>(table.size()).swap(table);
        }
        for (int32_t i = 0; i < grid.points; ++i)
            values[static_cast<std::size_t>(i)] = i == grid.points - 1 ? grid.max : grid.min + i * grid.step;
        std::memcpy(record, parameters, sizeof record);
        for (std::size_t i = 0; i < values.size(); ++i) {
            record[SweptSlot] = values[i];
            table[2 * i] = values[i];
            table[2 * i + 1] = function(record);
        }
        benchmark::DoNotOptimize(table.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * grid.points);
}

void Tabulator9_Table(benchmark::State& state) {
    BuildThroughHost(state, "tabulator9", Tabulator9Grid, nullptr);
}
void Tabulator9_BareLoop(benchmark::State& state) {
    // x, y, a, b, c, k
    const double parameters[tabulator9::ArgumentCount] = {0.0, 0.0, 1.0, 2.0, 0.0, 1.0};
    BareLoop<tabulator9::SlotOf("x")>(state, Tabulator9Grid, &tabulator9::MainFunction, parameters, false);
}
void Tabulator9_WarmLoop(benchmark::State& state) {
    const double parameters[tabulator9::ArgumentCount] = {0.0, 0.0, 1.0, 2.0, 0.0, 1.0};
    BareLoop<tabulator9::SlotOf("x")>(state, Tabulator9Grid, &tabulator9::MainFunction, parameters, true);
}

void IntegralSettings(host::HostBlock& block) {
    SetVariable<double>(block, "xmax", 1.0);
    SetVariable<double>(block, "z91_1E100000_min", 0.0);
    SetVariable<double>(block, "z91_1E100000_max", 1.0);
    SetVariable<double>(block, "z91_1E100000_step", 0.125);
}
void Tabulator10_Table(benchmark::State& state) {
    BuildThroughHost(state, "tabulator10", Tabulator10Grid, &IntegralSettings);
}
void Tabulator10_BareLoop(benchmark::State& state) {
    // y, min, max, step, a, b, xmax, c, k
    const double parameters[tabulator10::ArgumentCount] = {0.0, 0.0, 1.0, 0.125, 1.0, 2.0, 1.0, 0.0, 1.0};
    BareLoop<tabulator10::SlotOf("y")>(state, Tabulator10Grid, &tabulator10::MainFunction, parameters, false);
}

}  // namespace

BENCHMARK(Tabulator9_Table)->Repetitions(bench::PairRepetitions)->Unit(benchmark::kMillisecond);
BENCHMARK(Tabulator9_BareLoop)->Repetitions(bench::PairRepetitions)->Unit(benchmark::kMillisecond);
BENCHMARK(Tabulator9_WarmLoop)->Repetitions(bench::PairRepetitions)->Unit(benchmark::kMillisecond);
BENCHMARK(Tabulator10_Table)->Repetitions(bench::PairRepetitions)->Unit(benchmark::kMillisecond);
BENCHMARK(Tabulator10_BareLoop)->Repetitions(bench::PairRepetitions)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // As in a run of blockhost: the host records no service calls.
    host::CallLog::Instance().SetEnabled(false);
    return bench::RunPairs(argc, argv,
                           {{"Tabulator9_Table", "Tabulator9_BareLoop", 1.3},
                            {"Tabulator9_Table", "Tabulator9_WarmLoop", 1.3},
                            {"Tabulator10_Table", "Tabulator10_BareLoop", 1.02}},
                           1.3);
}
