// How long `blockhost run` keeps a user waiting after SIGTERM: the seconds from the signal to the
// end of the process, for a diagram of 10,000 blocks that each work on a copy of their plug-in's
// model template (10,000 copies made, then removed), in a folder where a killed run left a working
// folder of 10,000 files. The signal is sent at several moments spread over an undisturbed run
// (making the copies, preparing the blocks, stepping, the end of the run); the figure of a round
// is its worst moment, and the goal (at most 1 s) is on the median of the rounds, in wall time:
// waiting is what the user sees. The moments' own medians are shown too. The figures also go to
// scripts/bench.sh's summary (bench/Goals.h).
// With KIV_BENCH_SMOKE set (scripts/bench.sh --smoke) one round of a short diagram shows that it
// runs.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/Goals.h"
#include "bench/Median.h"
#include "bench/SecondsReporter.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int Rounds = 5;
constexpr int Blocks = 10000;
constexpr double GoalSeconds = 1.0;
// Where in an undisturbed run the signal comes, as a share of its length.
constexpr double Moments[] = {0.02, 0.1, 0.25, 0.4, 0.55, 0.7, 0.85, 0.95, 0.99};

struct Setup {
    fs::path folder;
    fs::path diagram;
    double runSeconds = 0;  // an undisturbed run, whole
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

// The working folder of a run killed outright: a process that is gone, thousands of files.
void LeaveAKilledRunsFolder(const fs::path& tmp, int files) {
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    const fs::path left = tmp / ("blockhost-models." + std::to_string(gone) + ".bench1");
    fs::create_directories(left);
    for (int f = 0; f < files; ++f) std::ofstream(left / ("b" + std::to_string(f) + ".mdl")) << "left\n";
}

// Starts the run; answers its process.
pid_t StartRun(const Setup& setup) {
    const pid_t child = fork();
    if (child != 0) return child;
    setenv("TMPDIR", (setup.folder / "tmp").c_str(), 1);
    const std::string output = (setup.folder / "out" / "run.csv").string();
    const std::string diagram = setup.diagram.string();
    const char* null = "/dev/null";
    if (std::freopen(null, "w", stderr) == nullptr || std::freopen(null, "w", stdout) == nullptr) _exit(127);
    execl(KIV_BLOCKHOST, KIV_BLOCKHOST, "run", diagram.c_str(), "-o", output.c_str(), "--plugins", KIV_PLUGIN_DIR,
          "--templates", KIV_TEMPLATES_DIR, static_cast<char*>(nullptr));
    _exit(127);
}

int WaitFor(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

// One run, SIGTERM after `delay`: the seconds from the signal to the end of the process.
double SecondsToExit(const Setup& setup, double delay) {
    LeaveAKilledRunsFolder(setup.folder / "tmp", Blocks);
    const pid_t child = StartRun(setup);
    std::this_thread::sleep_for(std::chrono::duration<double>(delay));
    const auto sent = Clock::now();
    kill(child, SIGTERM);
    const int status = WaitFor(child);
    const double seconds = std::chrono::duration<double>(Clock::now() - sent).count();
    // A run that ended before the signal took no time to end. A signal that comes before the run
    // has taken signals in hand (a busy machine starts the process late) ends it as the default
    // action does, at once: that is an end too. Any other end is not a run's.
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) return seconds;
    if (!WIFEXITED(status)) return 0.0 / 0.0;
    return seconds;
}

void SignalToExit(benchmark::State& state, double moment) {
    const Setup& setup = TheSetup();
    for (auto _ : state) {
        const double seconds = SecondsToExit(setup, moment * setup.runSeconds);
        if (seconds != seconds) state.SkipWithError("the run ended in another way than by itself or by the signal");
        state.SetIterationTime(seconds);
    }
}

using bench::Median;

std::string Name(double moment) {
    return "SignalToExit/at_" + std::to_string(std::lround(moment * 100)) + "%";
}

bool Prepare(Setup& setup, int blocks) {
    std::string pattern = (fs::temp_directory_path() / "signalexitbench.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return false;
    setup.folder = pattern;
    fs::create_directories(setup.folder / "tmp");
    fs::create_directories(setup.folder / "out");
    setup.diagram = setup.folder / "blocks.toml";
    {
        std::ofstream out(setup.diagram);
        out << "steps = 20\n";
        for (int b = 0; b < blocks; ++b) out << "[[blocks]]\nname = \"r" << b << "\"\nplugin = \"relay\"\n";
        out << "[record]\nscalars = [\"r0.Echo\"]\n";
    }
    // Undisturbed runs, to know when its phases come: the median of three, on a busy machine.
    std::vector<double> runs;
    for (int run = 0; run < 3; ++run) {
        LeaveAKilledRunsFolder(setup.folder / "tmp", blocks);
        const auto start = Clock::now();
        const int status = WaitFor(StartRun(setup));
        runs.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "the undisturbed run failed (status %d)\n", status);
            return false;
        }
    }
    setup.runSeconds = Median(runs);
    std::printf("an undisturbed run of %d blocks: %.2f s\n", blocks, setup.runSeconds);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = std::getenv("KIV_BENCH_SMOKE") != nullptr;
    const int blocks = smoke ? 300 : Blocks;
    const int rounds = smoke ? 1 : Rounds;
    Setup& setup = TheSetup();
    if (!Prepare(setup, blocks)) return 1;

    std::vector<double> moments(std::begin(Moments), std::end(Moments));
    if (smoke) moments = {0.1, 0.9};
    // Rounds alternate over the moments, so that whatever else the machine does falls on all.
    for (int round = 0; round < rounds; ++round)
        for (const double moment : moments)
            benchmark::RegisterBenchmark(Name(moment).c_str(), SignalToExit, moment)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::SecondsReporter reporter(bench::SecondsReporter::Clock::Wall);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // What the detached removals have not removed yet goes with the folder.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::error_code ignored;
    fs::remove_all(setup.folder, ignored);
    if (reporter.failed) return 1;
    if (smoke) return 0;

    std::vector<double> worst(static_cast<std::size_t>(rounds), 0.0);
    const std::string program = bench::ProgramName(argv[0]);
    std::printf("\nSIGTERM to exit, %d blocks on template copies, wall time, medians of %d rounds\n", blocks, rounds);
    for (const double moment : moments) {
        const std::vector<double>& runs = reporter.seconds[Name(moment)];
        for (std::size_t r = 0; r < runs.size() && r < worst.size(); ++r) worst[r] = std::max(worst[r], runs[r]);
        std::printf("  at %3.0f%% of a run: %.3f s\n", moment * 100, Median(runs));
        bench::ReportFigure(program + ":" + Name(moment).substr(std::string("SignalToExit/").size()) + ":seconds",
                            Median(runs), "s");
    }
    const double figure = Median(worst);
    std::printf("  the worst moment of each round: %.3f s (goal: at most %.1f s)\n", figure, GoalSeconds);
    bench::ReportGoal(program + ":10000_blocks:seconds", figure, GoalSeconds);
    return 0;
}
