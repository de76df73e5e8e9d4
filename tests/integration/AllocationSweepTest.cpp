// Every host allocation of the plug-ins' reference runs (the small models' and the calculators')
// failing in turn, in each of the ledger's pools: the run goes on to its last step or stops with a
// reported host error, no memory or matrix is left behind, and the plug-ins compute the reference
// results again afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/BlockModels.h"
#include "host/Diagram.h"
#include "host/DiagramRunner.h"
#include "host/HostError.h"
#include "host/Ledger.h"
#include "host/RunModelFiles.h"
#include "host/ValueText.h"
#include "tests/HostFixture.h"

namespace {

namespace fs = std::filesystem;

// The reference diagrams of every model and every calculator deliverable, in a stable order.
std::vector<fs::path> ReferenceDiagrams() {
    std::vector<fs::path> diagrams;
    for (const char* root : {"models", "plugins"}) {
        for (const auto& model : fs::directory_iterator(fs::path(KIV_SOURCE_DIR) / root)) {
            const fs::path folder = model.path() / "reference";
            if (!fs::is_directory(folder)) continue;
            for (const auto& entry : fs::directory_iterator(folder))
                if (entry.path().extension() == ".toml") diagrams.push_back(entry.path());
        }
    }
    std::sort(diagrams.begin(), diagrams.end());
    return diagrams;
}

// What a run recorded: every scalar after every step and every matrix at the end, as text.
struct Trace {
    std::vector<std::string> steps;
    std::string matrices;
    bool completed = false;  // false: a host error stopped it
};

// Runs the diagram as blockhost does: each calculator block on its own copy of its model template,
// which goes when the run ends.
Trace RunThrough(host::Diagram diagram) {
    Trace trace;
    try {
        const host::RunModelFiles modelFiles(diagram, KIV_PLUGIN_DIR, KIV_SOURCE_DIR "/tool/include");
        host::RunPlan plan(diagram);
        for (int64_t step = 1; step <= diagram.steps; ++step) {
            plan.Step(step);
            std::string row;
            for (const host::RecordedVariable& v : plan.Scalars()) row += host::FormatScalar(v.type, v.address) + ",";
            trace.steps.push_back(row);
        }
        for (const host::RecordedVariable& v : plan.Matrices())
            host::WriteMatrix(v.address, v.type, [&](std::string_view text) { trace.matrices.append(text); });
        trace.completed = true;
    } catch (const host::HostError&) {
        // Reported, as blockhost reports it; what counts is what is left behind.
    }
    host::ForgetExecutedCommands();
    host::Host::Instance().ResetSystemState();
    return trace;
}

class AllocationSweepTest : public HostFixture {};

TEST_F(AllocationSweepTest, EveryHostAllocationFailingInTurnIsSurvived) {
    host::MemoryLedger& ledger = host::MemoryLedger::Instance();
    const auto diagrams = ReferenceDiagrams();
    ASSERT_FALSE(diagrams.empty());
    std::uint64_t swept = 0;
    for (const fs::path& file : diagrams) {
        SCOPED_TRACE(file.parent_path().parent_path().filename().string() + "/" + file.filename().string());
        const host::Diagram diagram = host::ReadDiagram(file, KIV_PLUGIN_DIR);
        for (const host::Pool pool : {host::Pool::Plugin, host::Pool::Matrix}) {
            SCOPED_TRACE(pool == host::Pool::Plugin ? "plug-in memory" : "matrix memory");
            const std::uint64_t before = ledger.AllocationCount(pool);
            const Trace clean = RunThrough(diagram);
            ASSERT_TRUE(clean.completed);
            const std::uint64_t allocations = ledger.AllocationCount(pool) - before;
            swept += allocations;
            const std::size_t liveMemory = ledger.LiveCount();
            const std::size_t liveMatrices = host::Host::Instance().LiveMatrixBlocks();
            for (std::uint64_t nth = 1; nth <= allocations; ++nth) {
                SCOPED_TRACE("allocation " + std::to_string(nth));
                ledger.FailAllocation(nth, pool);
                const Trace failed = RunThrough(diagram);
                ledger.FailAllocation(0, pool);
                host::Host::Instance().ClearRecords();
                // A run that goes on keeps recording every step; one that stops says why.
                if (failed.completed) {
                    EXPECT_EQ(failed.steps.size(), clean.steps.size());
                }
                EXPECT_EQ(ledger.LiveCount(), liveMemory) << "plug-in memory left behind";
                EXPECT_EQ(host::Host::Instance().LiveMatrixBlocks(), liveMatrices) << "matrices left behind";
            }
            const Trace again = RunThrough(diagram);
            EXPECT_EQ(again.steps, clean.steps) << "the plug-ins compute as before after the failures";
            EXPECT_EQ(again.matrices, clean.matrices);
        }
    }
    EXPECT_GT(swept, 0u) << "the runs allocate: the sweep must have failed some";
}

}  // namespace
