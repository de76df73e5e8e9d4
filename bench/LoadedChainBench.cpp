// What preparing a run costs as a diagram grows: a chain of simple calculators, each FuncOut linked
// to the next one's FuncIn, in a system the host opened from a file, so that every block loading
// its text sends its function down the rest of the chain. The transfers alone grow with the
// square of the chain's length; what the host adds to each of them must not grow with the diagram.
// A run of 0 steps is timed whole as `blockhost run` makes it (the model files copied from the
// template, the plan prepared, the blocks destroyed), for chains of 1,000 and 2,000 blocks in
// alternating pairs. Goals: time(2,000)/time(1,000) at most 4.5, the median of the pairs, and
// 2,000 blocks within 2 s, both in the process's CPU time, which the other work of a shared
// machine disturbs far less than the clock on the wall. The figures also go to scripts/bench.sh's
// summary (bench/Goals.h).
// With KIV_BENCH_SMOKE set (scripts/bench.sh --smoke) one pair of short chains shows that it runs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/Goals.h"
#include "bench/Median.h"
#include "bench/SecondsReporter.h"
#include "blockhost/Diagram.h"
#include "blockhost/DiagramRunner.h"
#include "blockhost/RunModelFiles.h"
#include "host/CallLog.h"
#include "host/Host.h"

namespace {

namespace fs = std::filesystem;

constexpr int Pairs = 5;
constexpr int Short = 1000;
constexpr int Long = 2000;
constexpr double RatioGoal = 4.5;
constexpr double LongSecondsGoal = 2.0;

class NullSink : public blockhost::RunSink {
public:
    void ScalarText(std::string_view) override {}
    void BeginMatrix(const std::string&) override {}
    void MatrixText(std::string_view) override {}
    void EndMatrix() override {}
};

std::map<int, std::unique_ptr<blockhost::Diagram>>& Diagrams() {
    static std::map<int, std::unique_ptr<blockhost::Diagram>> diagrams;
    return diagrams;
}

void ReadChain(const fs::path& folder, int blocks) {
    const fs::path file = folder / ("chain" + std::to_string(blocks) + ".toml");
    {
        std::ofstream out(file);
        out << "steps = 0\n[host]\nloaded_from_file = true\n";
        for (int b = 0; b < blocks; ++b) out << "[[blocks]]\nname = \"c" << b << "\"\nplugin = \"evaluator7\"\n";
        for (int b = 0; b + 1 < blocks; ++b)
            out << "[[links]]\nfrom = \"c" << b << ".FuncOut\"\nto = \"c" << b + 1 << ".FuncIn\"\n";
    }
    Diagrams()[blocks] = std::make_unique<blockhost::Diagram>(blockhost::ReadDiagram(file, KIV_PLUGIN_DIR));
}

// One run of 0 steps: each time a fresh copy of the diagram, whose blocks get fresh model files.
void Prepare(benchmark::State& state, int blocks) {
    const blockhost::Diagram& read = *Diagrams()[blocks];
    NullSink sink;
    for (auto _ : state) {
        blockhost::Diagram diagram = read;
        {
            const blockhost::RunModelFiles modelFiles(diagram, KIV_PLUGIN_DIR, KIV_TEMPLATES_DIR);
            blockhost::RunDiagram(diagram, blockhost::RunControl{}, sink);
        }
        host::Host::Instance().Reset();
        host::CallLog::Instance().SetEnabled(false);
    }
}

using bench::Median;

std::string Name(int blocks) {
    return "LoadedChain/" + std::to_string(blocks);
}

}  // namespace

int main(int argc, char** argv) {
    // As in a run: recording every service call would grow without bound.
    host::CallLog::Instance().SetEnabled(false);
    const bool smoke = std::getenv("KIV_BENCH_SMOKE") != nullptr;
    const int shortChain = smoke ? 50 : Short;
    const int longChain = smoke ? 100 : Long;
    const int pairs = smoke ? 1 : Pairs;
    std::string pattern = (fs::temp_directory_path() / "loadedchainbench.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    const fs::path folder = pattern;
    try {
        ReadChain(folder, shortChain);
        ReadChain(folder, longChain);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        fs::remove_all(folder);
        return 1;
    }
    fs::remove_all(folder);

    // Pairs alternate, so that whatever else the machine does falls on both sides alike.
    for (int pair = 0; pair < pairs; ++pair)
        for (const int blocks : {shortChain, longChain})
            benchmark::RegisterBenchmark(Name(blocks).c_str(), Prepare, blocks)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::SecondsReporter reporter(bench::SecondsReporter::Clock::Cpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (reporter.failed) return 1;
    if (smoke) return 0;

    const std::vector<double>& shortRuns = reporter.seconds[Name(shortChain)];
    const std::vector<double>& longRuns = reporter.seconds[Name(longChain)];
    std::vector<double> ratios;
    for (std::size_t i = 0; i < std::min(shortRuns.size(), longRuns.size()); ++i)
        ratios.push_back(longRuns[i] / shortRuns[i]);
    const double shortSeconds = Median(shortRuns);
    const double longSeconds = Median(longRuns);
    const double ratio = Median(ratios);
    std::printf("\nloaded chains, CPU time, medians of %zu interleaved pairs\n", ratios.size());
    std::printf("  %d blocks: %.3f s\n  %d blocks: %.3f s (goal: at most %.1f s)\n", shortChain, shortSeconds,
                longChain, longSeconds, LongSecondsGoal);
    std::printf("  time(%d)/time(%d): %.2f (goal: at most %.1f)\n", longChain, shortChain, ratio, RatioGoal);
    const std::string program = bench::ProgramName(argv[0]);
    bench::ReportGoal(program + ":time(2000)/time(1000)", ratio, RatioGoal);
    bench::ReportGoal(program + ":2000_blocks:seconds", longSeconds, LongSecondsGoal);
    bench::ReportFigure(program + ":1000_blocks:seconds", shortSeconds, "s");
    return 0;
}
