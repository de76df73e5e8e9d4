// Runs a benchmark program whose benchmarks come in pairs (a measured path and what it is
// compared with) and prints each pair's ratio of median CPU times. The repetitions of all
// benchmarks are interleaved, so that a slow spell of this shared machine falls on both sides of a
// pair rather than on one. Each ratio also goes to scripts/bench.sh's summary (bench/Goals.h).
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/Goals.h"

namespace bench {

// Every benchmark of a paired program repeats this often; the ratios use the medians.
inline constexpr int PairRepetitions = 7;

struct Pair {
    const char* measured;
    const char* baseline;
    double goal = 0.0;  // 0: the program's goal
};

// What a measured path costs beyond a baseline, in units of a third benchmark:
// (measured - baseline) / unit, each a median.
struct Excess {
    const char* measured;
    const char* baseline;
    const char* unit;
    double goal;
};

class MedianReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal: the runs are often kept in files.
    MedianReporter() : ConsoleReporter(isatty(fileno(stdout)) != 0 ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) failed = true;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
    bool failed = false;
};

// Runs the registered benchmarks and prints measured/baseline for every pair against the goal.
// Answers non-zero when a benchmark failed, so that a broken benchmark is noticed even in a short
// run; a ratio above the goal is reported, not failed, as one run on a noisy machine proves nothing.
inline int RunPairs(int argc, char** argv, const std::vector<Pair>& pairs, double goal,
                    const std::vector<Excess>& excesses = {}) {
    // Interleaving is the default here; a flag on the command line still decides.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nratio of medians over %d interleaved repetitions (goal: at most %.2f)\n", PairRepetitions, goal);
    const std::string program = ProgramName(argv[0]);
    for (const Pair& pair : pairs) {
        const auto measured = reporter.medians.find(pair.measured);
        const auto baseline = reporter.medians.find(pair.baseline);
        // A filter on the command line may leave out either side.
        if (measured == reporter.medians.end() || baseline == reporter.medians.end()) continue;
        const double ratio = measured->second / baseline->second;
        const double pairGoal = pair.goal > 0.0 ? pair.goal : goal;
        ReportGoal(program + ":" + pair.measured + "/" + pair.baseline, ratio, pairGoal);
        if (pair.goal > 0.0)
            std::printf("  %-34s %.3f (against %s, goal %.2f)%s\n", pair.measured, ratio, pair.baseline, pair.goal,
                        ratio <= pairGoal ? "" : "  above the goal");
        else
            std::printf("  %-34s %.3f%s\n", pair.measured, ratio, ratio <= pairGoal ? "" : "  above the goal");
    }
    for (const Excess& excess : excesses) {
        const auto measured = reporter.medians.find(excess.measured);
        const auto baseline = reporter.medians.find(excess.baseline);
        const auto unit = reporter.medians.find(excess.unit);
        if (measured == reporter.medians.end() || baseline == reporter.medians.end() || unit == reporter.medians.end())
            continue;
        const double figure = (measured->second - baseline->second) / unit->second;
        ReportGoal(program + ":(" + excess.measured + "-" + excess.baseline + ")/" + excess.unit, figure, excess.goal);
        std::printf("  %s - %s: %.3f x %s (goal %.2f)%s\n", excess.measured, excess.baseline, figure, excess.unit,
                    excess.goal, figure <= excess.goal ? "" : "  above the goal");
    }
    return reporter.failed ? 1 : 0;
}

}  // namespace bench
