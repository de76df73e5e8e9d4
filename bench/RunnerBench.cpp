// What `blockhost run` costs a step on top of the events it delivers: each diagram is run through
// the runner (scalar CSV written to /dev/null in the pieces a file would get) and, side by side,
// its blocks get the same calculation events from a bare loop. The two alternate, seven pairs
// each, and the medians of the pairs are printed at the end. Goal: the runner's own cost (run
// minus events) at most 3 times the events. Between the pairs the example of a million steps with
// recording runs whole, which must take seconds, not hours. The figures also go to
// scripts/bench.sh's summary (bench/Goals.h).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "abi/HostServices.h"
#include "bench/Goals.h"
#include "bench/Median.h"
#include "blockhost/Diagram.h"
#include "blockhost/DiagramRunner.h"
#include "host/CallLog.h"
#include "host/Host.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t Steps = 200000;
constexpr int Pairs = 7;
// The million-step example's run time, in seconds, that counts as "seconds, not hours".
constexpr double MillionStepsGoal = 10.0;

struct Case {
    const char* name;
    const char* diagram;  // what follows the accumulator "acc" that every case begins with
};

constexpr char Accumulator[] = R"([[blocks]]
name = "acc"
plugin = "accumulatorb"
[blocks.init]
Increment = 1.5
Limit = 1e300
Step = 1
)";

const Case Cases[] = {
    {"records_nothing", ""},
    {"records_one_double", "[record]\nscalars = [\"acc.Value\"]\n"},
    {"two_blocks_link_three_scalars", R"([[blocks]]
name = "sum"
plugin = "accumulatorb"
[blocks.init]
Limit = 1e300
Step = 1
[[links]]
from = "acc.Value"
to = "sum.Increment"
[record]
scalars = ["acc.Value", "sum.Value", "sum.State"]
)"},
};

// Hands the scalar CSV to a file as the command's sink does, only the file is /dev/null.
class DevNullSink : public blockhost::RunSink {
public:
    DevNullSink() : file_(std::fopen("/dev/null", "wb")) {}
    DevNullSink(const DevNullSink&) = delete;
    DevNullSink& operator=(const DevNullSink&) = delete;
    ~DevNullSink() override { std::fclose(file_); }
    void ScalarText(std::string_view text) override { std::fwrite(text.data(), 1, text.size(), file_); }
    void BeginMatrix(const std::string&) override {}
    void MatrixText(std::string_view text) override { std::fwrite(text.data(), 1, text.size(), file_); }
    void EndMatrix() override {}

private:
    std::FILE* file_;
};

std::map<std::string, std::unique_ptr<blockhost::Diagram>>& Diagrams() {
    static std::map<std::string, std::unique_ptr<blockhost::Diagram>> diagrams;
    return diagrams;
}

const char MillionSteps[] = "million_steps";

void ReadDiagrams(const fs::path& folder) {
    for (const Case& c : Cases) {
        const fs::path file = folder / (std::string(c.name) + ".toml");
        std::ofstream(file) << "steps = " << Steps << "\n" << Accumulator << c.diagram;
        Diagrams()[c.name] = std::make_unique<blockhost::Diagram>(blockhost::ReadDiagram(file, KIV_PLUGIN_DIR));
    }
    Diagrams()[MillionSteps] = std::make_unique<blockhost::Diagram>(
        blockhost::ReadDiagram(fs::path(KIV_EXAMPLES_DIR) / "million-steps.toml", KIV_PLUGIN_DIR));
}

void Run(benchmark::State& state, const blockhost::Diagram* diagram) {
    DevNullSink sink;
    for (auto _ : state) blockhost::RunDiagram(*diagram, blockhost::RunControl{}, sink);
    state.counters["ns_per_step"] = benchmark::Counter(static_cast<double>(state.iterations() * Steps),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The whole example, once: its matrix file is formatted too, into /dev/null.
void RunOnce(benchmark::State& state, const blockhost::Diagram* diagram) {
    DevNullSink sink;
    for (auto _ : state) blockhost::RunDiagram(*diagram, blockhost::RunControl{}, sink);
}

// The same blocks, with their initial values, get the calculation event of every step and nothing
// else.
void Events(benchmark::State& state, const blockhost::Diagram* diagram) {
    blockhost::RunPlan plan(*diagram);
    std::vector<host::HostBlock*> blocks;
    for (const blockhost::DiagramBlock& block : diagram->blocks)
        blocks.push_back(host::Host::Instance().FindBlock(block.name));
    host::Host& host = host::Host::Instance();
    for (auto _ : state)
        for (int64_t step = 0; step < Steps; ++step)
            for (host::HostBlock* block : blocks)
                benchmark::DoNotOptimize(host.SendEvent(*block, BLOCK_EVENT_CALCULATE));
    state.counters["ns_per_step"] = benchmark::Counter(static_cast<double>(state.iterations() * Steps),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Remembers the real time of an iteration, in seconds, for each run by its name.
class PairReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                seconds[run.run_name.function_name].push_back(run.GetAdjustedRealTime() /
                                                              benchmark::GetTimeUnitMultiplier(run.time_unit));
        ConsoleReporter::ReportRuns(runs);
    }
    std::vector<double> PerStep(const std::string& name) {
        std::vector<double> perStep;
        for (const double s : seconds[name]) perStep.push_back(s * 1e9 / static_cast<double>(Steps));
        return perStep;
    }
    std::map<std::string, std::vector<double>> seconds;  // in the order the runs came
};

using bench::Median;

long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// How much a matrix file of a million rows adds to the peak memory of the process (kB), measured
// while the process is still small: it is written as it is formatted, so next to the matrix itself
// (16 MB) the growth should be a few pages. -1 when the host cannot make the matrix.
long MatrixFilePeakGrowth() {
    constexpr int32_t Rows = 1000000;
    host::HostBlock& block =
        host::Host::Instance().CreateBareBlock(host::DescriptionFromSignature("{MD}"), "matrixfile");
    VarArrayAccessData access{};
    long growth = -1;
    if (kivResizeVarArray(block.VariableAddress(0), Rows, 2, 0, &access) != 0) {
        auto* element = static_cast<double*>(access.elements);
        for (int32_t i = 0; i < 2 * Rows; ++i) element[i] = 1.0 / (i + 3);  // long texts: about 20 bytes each
        const long before = PeakKilobytes();
        DevNullSink sink;
        sink.BeginMatrix("m.X.csv");
        blockhost::WriteMatrix(block.VariableAddress(0), 'D',
                               [&sink](std::string_view text) { sink.MatrixText(text); });
        sink.EndMatrix();
        growth = PeakKilobytes() - before;
    }
    host::Host::Instance().DestroyBlock(block.handle);
    return growth;
}

}  // namespace

int main(int argc, char** argv) {
    // A run has the call log off (see the run command); so must the loop it is compared with.
    host::CallLog::Instance().SetEnabled(false);
    std::string pattern = (fs::temp_directory_path() / "runnerbench.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    const fs::path folder = pattern;
    try {
        ReadDiagrams(folder);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        fs::remove_all(folder);
        return 1;
    }
    fs::remove_all(folder);
    const long matrixFileGrowth = MatrixFilePeakGrowth();

    // Pairs alternate, so that whatever else the machine does falls on both sides alike.
    for (int pair = 0; pair < Pairs; ++pair) {
        for (const Case& c : Cases) {
            const blockhost::Diagram* diagram = Diagrams()[c.name].get();
            benchmark::RegisterBenchmark((std::string("Events/") + c.name).c_str(), Events, diagram)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((std::string("Run/") + c.name).c_str(), Run, diagram)
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark((std::string("Run/") + MillionSteps).c_str(), RunOnce,
                                     Diagrams()[MillionSteps].get())
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    PairReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nper step, medians of %d interleaved pairs (goal: the runner's own cost at most 3x the events)\n",
                Pairs);
    std::printf("  %-32s %10s %10s %12s\n", "diagram", "events ns", "run ns", "own/events");
    const std::string program = bench::ProgramName(argv[0]);
    for (const Case& c : Cases) {
        const auto events = reporter.PerStep(std::string("Events/") + c.name);
        const auto runs = reporter.PerStep(std::string("Run/") + c.name);
        if (events.empty() || events.size() != runs.size()) continue;
        std::vector<double> ratios;
        for (std::size_t i = 0; i < events.size(); ++i) ratios.push_back((runs[i] - events[i]) / events[i]);
        std::printf("  %-32s %10.2f %10.2f %12.2f\n", c.name, Median(events), Median(runs), Median(ratios));
        bench::ReportGoal(program + ":" + c.name + ":own/events", Median(ratios), 3.0);
    }
    if (const auto& million = reporter.seconds[std::string("Run/") + MillionSteps]; !million.empty()) {
        std::printf("\nexamples/million-steps.toml: median %.2f s over %zu runs (goal: at most %.0f s)\n",
                    Median(million), million.size(), MillionStepsGoal);
        bench::ReportGoal(program + ":" + MillionSteps + ":seconds", Median(million), MillionStepsGoal);
    }
    std::printf("\nwriting a 1000000 x 2 matrix file (16 MB of data, about 40 MB of text) raised the peak by %ld kB\n",
                matrixFileGrowth);
    bench::ReportFigure(program + ":matrix_file_1000000x2:peak_growth", static_cast<double>(matrixFileGrowth), "kB");
    return 0;
}
