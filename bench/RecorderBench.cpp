// Tables that gain a row every step, through real plug-ins in this host: a recorder alone, and a
// recorder feeding the smoother and the column join (carried as a link is, with the host's own
// copy). Each benchmark times pairs of runs of N and 2N steps, the order alternating, and reports
// the median of time(2N) / time(N) over the pairs, the matrix allocations of the 2N run, and the
// most bytes its matrices held at once over the bytes of their data at the end.
//
// Goals: the recorder's time ratio at most 2.2 (appending a row costs amortised constant time), and
// for every chain a peak within 1.5 times the data. The smoother and the column join redo every
// row each step by their own arithmetic, so their time ratio is about 4 whatever the host does;
// for them the host's share shows as a matrix allocation count that grows only logarithmically.
// The memory goal is exact, not a timing: the program exits 1 when a run misses it.
// The figures of every chain and N also go to scripts/bench.sh's summary (bench/Goals.h).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/Goals.h"
#include "bench/Median.h"
#include "framework/BlockVariables.h"
#include "host/CallLog.h"
#include "host/Host.h"
#include "host/Ledger.h"
#include "tests/BlockVariable.h"

namespace {

using host::Host;
using host::HostBlock;
using host::MemoryLedger;
using host::Pool;

enum class Chain { Recorder, Smoother, ColumnJoin };

struct Sample {
    double seconds = 0;
    double peakOverData = 0;
    double allocations = 0;
    bool rowsRecorded = false;
};

host::PluginLibrary& Plugin(const char* name) {
    return Host::Instance().LoadPlugin(std::string(KIV_PLUGIN_DIR) + "/" + name + ".so");
}

std::size_t DataBytes(const host::MatrixView& matrix) {
    if (!matrix.HasData()) return 0;
    return sizeof(VarArrayBlock) +
           static_cast<std::size_t>(matrix.Rows()) * static_cast<std::size_t>(matrix.Cols()) * matrix.elementSize;
}

Sample Run(Chain chain, int steps) {
    Host& host = Host::Instance();
    MemoryLedger& ledger = MemoryLedger::Instance();
    HostBlock& recorder = host.CreateBlock(Plugin("recorderb"), "rec");
    SetVariable<int32_t>(recorder, "WarmUp", 2);  // a row from the first step on
    // Places, not addresses: a host that moves areas moves them at every event.
    const host::VariablePlace input = recorder.Place("Input");
    const host::VariablePlace table = recorder.Place("X");

    HostBlock* follower = nullptr;
    std::vector<host::VariablePlace> linked;  // the follower's inputs that the table is carried into
    std::vector<host::VariablePlace> matrices{table};
    if (chain == Chain::Smoother) {
        follower = &host.CreateBlock(Plugin("smoothera"), "smooth");
        linked = {follower->Place("X")};
        matrices.push_back(follower->Place("Y"));
    } else if (chain == Chain::ColumnJoin) {
        follower = &host.CreateBlock(Plugin("columnjoinb"), "join");
        linked = {follower->Place("X"), follower->Place("Y")};
        matrices.push_back(follower->Place("Z"));
    }
    matrices.insert(matrices.end(), linked.begin(), linked.end());

    ledger.ResetPeak(Pool::Matrix);
    const std::size_t before = ledger.LiveBytes(Pool::Matrix);
    const std::uint64_t allocations = ledger.AllocationCount(Pool::Matrix);
    const auto start = std::chrono::steady_clock::now();
    for (int step = 0; step < steps; ++step) {
        StoreValue(input.Address(), 0.5 * step);
        host.SendEvent(recorder, BLOCK_EVENT_CALCULATE);
        if (follower == nullptr) continue;
        for (const host::VariablePlace& to : linked) host.CopyMatrix(to.Address(), table.Address());
        host.SendEvent(*follower, BLOCK_EVENT_CALCULATE);
    }
    const auto end = std::chrono::steady_clock::now();

    Sample sample;
    sample.seconds = std::chrono::duration<double>(end - start).count();
    std::size_t data = 0;
    for (const host::VariablePlace& slot : matrices) data += DataBytes(host.Matrix(slot.Address()));
    sample.peakOverData = static_cast<double>(ledger.PeakBytes(Pool::Matrix) - before) / static_cast<double>(data);
    sample.allocations = static_cast<double>(ledger.AllocationCount(Pool::Matrix) - allocations);
    sample.rowsRecorded = host.Matrix(table.Address()).Rows() == steps;
    if (follower != nullptr) host.DestroyBlock(follower->handle);
    host.DestroyBlock(recorder.handle);
    return sample;
}

using bench::Median;

constexpr double TimeRatioGoal = 2.2;  // the recorder's
constexpr double PeakGoal = 1.5;       // every chain's

bool memoryGoalMissed = false;

const char* ChainName(Chain chain) {
    switch (chain) {
        case Chain::Recorder:
            return "Recorder";
        case Chain::Smoother:
            return "SmootherFedByRecorder";
        case Chain::ColumnJoin:
            return "ColumnJoinFedByRecorder";
    }
    return "?";
}

// What each chain and N measured, by "<chain>/<N>"; reported once at the end, however often the
// command line made a benchmark run.
struct Figures {
    double timeRatio = 0;
    double peakOverData = 0;
    double allocations = 0;
};
std::map<std::string, Figures> figures;

void TablePairs(benchmark::State& state, Chain chain) {
    const int n = static_cast<int>(state.range(0));
    std::vector<double> ratios;
    Sample longer;
    bool longerFirst = false;
    for (auto _ : state) {
        Sample shorter;
        if (longerFirst) {
            longer = Run(chain, 2 * n);
            shorter = Run(chain, n);
        } else {
            shorter = Run(chain, n);
            longer = Run(chain, 2 * n);
        }
        longerFirst = !longerFirst;
        if (!shorter.rowsRecorded || !longer.rowsRecorded) {
            state.SkipWithError("the recorder did not record a row every step");
            return;
        }
        state.SetIterationTime(shorter.seconds + longer.seconds);
        ratios.push_back(longer.seconds / shorter.seconds);
    }
    state.counters["time2N/timeN"] = Median(ratios);
    state.counters["peak/data"] = longer.peakOverData;
    state.counters["allocs(2N)"] = longer.allocations;
    figures[std::string(ChainName(chain)) + "/" + std::to_string(n)] = {Median(ratios), longer.peakOverData,
                                                                        longer.allocations};
    if (longer.peakOverData > PeakGoal) {
        memoryGoalMissed = true;
        state.SkipWithError("the matrices' peak is more than 1.5 times their data");
    }
}

void Recorder(benchmark::State& state) {
    TablePairs(state, Chain::Recorder);
}
void SmootherFedByRecorder(benchmark::State& state) {
    TablePairs(state, Chain::Smoother);
}
void ColumnJoinFedByRecorder(benchmark::State& state) {
    TablePairs(state, Chain::ColumnJoin);
}

// Seven pairs each; N up to 500,000 makes 2N the 10^6 rows of the goal.
BENCHMARK(Recorder)->Arg(15625)->Arg(62500)->Arg(250000)->Arg(500000)->Iterations(7)->UseManualTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(SmootherFedByRecorder)->Arg(250)->Arg(1000)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ColumnJoinFedByRecorder)->Arg(250)->Arg(1000)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // A long run would otherwise keep a record of every service call.
    host::CallLog::Instance().SetEnabled(false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Only the recorder's time can scale linearly: the smoother and the column join redo every row
    // each step, so for them the time ratio and the allocations are shown without a goal.
    const std::string program = bench::ProgramName(argv[0]) + ":";
    for (const auto& [name, measured] : figures) {
        const std::string prefix = program + name + ":";
        if (name.starts_with("Recorder/")) {
            bench::ReportGoal(prefix + "time(2N)/time(N)", measured.timeRatio, TimeRatioGoal);
        } else {
            bench::ReportFigure(prefix + "time(2N)/time(N)", measured.timeRatio, "ratio");
            bench::ReportFigure(prefix + "allocations(2N)", measured.allocations, "matrix_allocations");
        }
        bench::ReportGoal(prefix + "peak/data", measured.peakOverData, PeakGoal);
    }
    if (memoryGoalMissed) {
        std::fprintf(stderr, "a table's matrices held more than 1.5 times their data at their peak\n");
        return 1;
    }
    return 0;
}
