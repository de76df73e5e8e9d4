// What a calculation event of evaluator7 costs through the host, against a direct call of its
// built-in function on the same argument record. The event adds the binding, the input check and
// the argument record to the function; with the default function's 800 intervals that should be
// lost in the evaluation. Goal: an event costs at most 1.05 times the direct call.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/PairedRatios.h"
#include "host/Host.h"
#include "plugins/evaluator7/UserFunction.h"
#include "tests/BlockVariable.h"

namespace {

using host::Host;
using host::HostBlock;

// The settings and variables of the model text's defaults: 0 to 100 by 0.125, xmax 1.
constexpr double Record[evaluator7::ArgumentCount] = {0.0, 100.0, 0.125, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0};

HostBlock& Block() {
    static HostBlock& block = []() -> HostBlock& {
        HostBlock& b = Host::Instance().CreateBlock(
            Host::Instance().LoadPlugin(std::string(KIV_PLUGIN_DIR) + "/evaluator7.so"), "calc");
        for (int slot = 0; slot < evaluator7::ArgumentCount; ++slot)
            SetVariable<double>(b, evaluator7::ArgumentNames[slot], Record[slot]);
        return b;
    }();
    return block;
}

void CalculationEvent(benchmark::State& state) {
    HostBlock& block = Block();
    const BlockEntryPoint entry = block.plugin->EntryPoint();
    for (auto _ : state) {
        benchmark::DoNotOptimize(entry(BLOCK_EVENT_CALCULATE, &block.record, nullptr));
        benchmark::ClobberMemory();
    }
}

void DirectMainFunction(benchmark::State& state) {
    double record[evaluator7::ArgumentCount];
    std::memcpy(record, Record, sizeof record);
    for (auto _ : state) {
        benchmark::DoNotOptimize(record);
        benchmark::DoNotOptimize(evaluator7::MainFunction(record));
        benchmark::ClobberMemory();
    }
}

BENCHMARK(CalculationEvent)->Repetitions(bench::PairRepetitions);
BENCHMARK(DirectMainFunction)->Repetitions(bench::PairRepetitions);

// Both sides must compute the same value, or the comparison means nothing.
bool SameResult() {
    HostBlock& block = Block();
    block.plugin->EntryPoint()(BLOCK_EVENT_CALCULATE, &block.record, nullptr);
    const double event = GetVariable<double>(block, "Result");
    const double direct = evaluator7::MainFunction(Record);
    return std::bit_cast<uint64_t>(event) == std::bit_cast<uint64_t>(direct);
}

}  // namespace

int main(int argc, char** argv) {
    if (!SameResult()) {
        std::fprintf(stderr, "the calculation event computes something other than the direct call\n");
        return 1;
    }
    const int status = bench::RunPairs(argc, argv, {{"CalculationEvent", "DirectMainFunction"}}, 1.05);
    Host::Instance().DestroyAllBlocks();
    return status;
}
