// What a calculation event costs when the host delivers it through a plug-in's entry point, in
// each generation, against a direct call of the model's step. Both plug-ins carry the same model,
// so the difference is the skeleton's own work (for the older one, its floating-point masking).
// Goals: a newer event costs at most twice the direct call; what an older event costs beyond the
// direct call is at most 1.25 times the floating-point register reads that its masking needs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/PairedRatios.h"
#include "framework/BlockVariables.h"
#include "host/Host.h"
#include "platform/FloatControl.h"
#include "tests/BlockVariable.h"
// The model itself, compiled in: its class is private to the plug-in's source.
#include "models/BoundedAccumulator/BoundedAccumulator.cpp"  // NOLINT(bugprone-suspicious-include)

namespace {

using host::Host;
using host::HostBlock;

host::PluginLibrary& LoadPlugin(const char* name) {
    return Host::Instance().LoadPlugin(std::string(KIV_PLUGIN_DIR) + "/" + name + ".so");
}

// The accumulator running below its limit: the step the model takes most of its life.
void SetRunningInputs(const HostBlock& block) {
    SetVariable<double>(block, "InitialValue", 2.0);
    SetVariable<double>(block, "Limit", 1.0e9);
    SetVariable<double>(block, "Increment", 0.5);
}

struct Blocks {
    Blocks()
        : older(Host::Instance().CreateBlock(LoadPlugin("accumulatora"), "older")),
          newer(Host::Instance().CreateBlock(LoadPlugin("accumulatorb"), "newer")),
          direct(Host::Instance().CreateBareBlock(newer.plugin->Description(), "direct")),
          model(&direct.record) {
        for (const HostBlock* block : {&older, &newer, &direct}) SetRunningInputs(*block);
        model.BindVariables(direct.area.get());
    }
    HostBlock& older;
    HostBlock& newer;
    HostBlock& direct;
    BoundedAccumulator model;
};

Blocks& TheBlocks() {
    static Blocks blocks;
    return blocks;
}

void DeliverEvent(benchmark::State& state, HostBlock& block) {
    const BlockEntryPoint entry = block.plugin->EntryPoint();
    for (auto _ : state) {
        benchmark::DoNotOptimize(entry(BLOCK_EVENT_CALCULATE, &block.record, nullptr));
        benchmark::ClobberMemory();
    }
}

void OlderEvent(benchmark::State& state) {
    DeliverEvent(state, TheBlocks().older);
}

void NewerEvent(benchmark::State& state) {
    DeliverEvent(state, TheBlocks().newer);
}

// A call, as the host's event is: inlined into the loop, the step would be compared with an event
// without the cost of calling anything.
[[gnu::noinline]] void CallStep(BoundedAccumulator& model) {
    model.CalcStep(nullptr);
}

void DirectCalcStep(benchmark::State& state) {
    BoundedAccumulator& model = TheBlocks().model;
    for (auto _ : state) {
        CallStep(model);
        benchmark::ClobberMemory();
    }
}

// The register reads that the older generation's masking cannot do without, and nothing else: the
// host's masks before the event, its pending flags and the event's masks after it. They are the
// floor of what an older event costs beyond the step: on some processors each of the slow ones
// (MXCSR and the status word) costs more than a small model's whole step.
void MaskingReadsOnly(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::fpu::X87Control());
        benchmark::DoNotOptimize(platform::fpu::Mxcsr());
        benchmark::DoNotOptimize(platform::fpu::X87Status());
        benchmark::DoNotOptimize(platform::fpu::X87Control());
        benchmark::DoNotOptimize(platform::fpu::Mxcsr());
    }
}

// The same reads as the masking issues them, each end's together, with every value used: the
// masking must look at each one, so it pays for their latency, which the reads alone may hide.
void MaskingReadsUsed(benchmark::State& state) {
    for (auto _ : state) {
        uint32_t entrySse = 0;
        uint16_t entryX87 = 0;
        __asm__ volatile("stmxcsr %0\n\tfnstcw %1" : "=m"(entrySse), "=m"(entryX87) : : "memory");
        uint32_t exitSse = 0;
        uint16_t status = 0;
        uint16_t exitX87 = 0;
        __asm__ volatile("stmxcsr %0\n\tfnstsw %1\n\tfnstcw %2"
                         : "=m"(exitSse), "=m"(status), "=m"(exitX87)
                         :
                         : "memory");
        benchmark::DoNotOptimize(entrySse ^ entryX87 ^ exitSse ^ status ^ exitX87);
    }
}

BENCHMARK(OlderEvent)->Repetitions(bench::PairRepetitions);
BENCHMARK(MaskingReadsOnly)->Repetitions(bench::PairRepetitions);
BENCHMARK(MaskingReadsUsed)->Repetitions(bench::PairRepetitions);
BENCHMARK(NewerEvent)->Repetitions(bench::PairRepetitions);
BENCHMARK(DirectCalcStep)->Repetitions(bench::PairRepetitions);

// The three must take the same step, or the comparison means nothing.
bool SameSteps(Blocks& blocks) {
    blocks.older.plugin->EntryPoint()(BLOCK_EVENT_CALCULATE, &blocks.older.record, nullptr);
    blocks.newer.plugin->EntryPoint()(BLOCK_EVENT_CALCULATE, &blocks.newer.record, nullptr);
    blocks.model.CalcStep(nullptr);
    const std::size_t size = blocks.direct.description.AreaSize();
    return std::memcmp(blocks.older.area.get(), blocks.direct.area.get(), size) == 0 &&
           std::memcmp(blocks.newer.area.get(), blocks.direct.area.get(), size) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (!SameSteps(TheBlocks())) {
        std::fprintf(stderr, "an event through the entry point computes something other than the direct step\n");
        return 1;
    }
    const int status = bench::RunPairs(
        argc, argv, {{"NewerEvent", "DirectCalcStep"}, {"MaskingReadsOnly", "DirectCalcStep", 1.0}}, 2.0,
        {{"OlderEvent", "DirectCalcStep", "MaskingReadsOnly", 1.25},
         {"OlderEvent", "DirectCalcStep", "MaskingReadsUsed", 1.25}});
    Host::Instance().DestroyAllBlocks();
    return status;
}
