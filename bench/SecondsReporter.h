// Collects each benchmark's iteration times in seconds, by the benchmark's name in the order the
// runs came, for a program that reports its own figures (a median, a ratio) beside the console's.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

class SecondsReporter : public benchmark::ConsoleReporter {
public:
    enum class Clock { Wall, Cpu };
    explicit SecondsReporter(Clock clock) : clock_(clock) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) failed = true;
            if (run.run_type != Run::RT_Iteration) continue;
            const double time = clock_ == Clock::Wall ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
            seconds[run.run_name.function_name].push_back(time / benchmark::GetTimeUnitMultiplier(run.time_unit));
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, std::vector<double>> seconds;
    bool failed = false;

private:
    Clock clock_;
};

}  // namespace bench
