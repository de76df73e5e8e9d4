// Every host allocation of the plug-ins' reference runs (the small models' and the calculators')
// failing in turn, in each of the ledger's pools: the run goes on to its last step or stops with a
// reported host error, no memory or matrix is left behind, the plug-ins compute the reference
// results again afterwards, and a failure that changes what a block computes is reported the way
// its model reports it: the table builder's out-of-memory box with the host's calculation stopped,
// the calculators' function-accept error, and nothing at all from the small models, which instead
// catch up on the next step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "abi/HostMeanings.h"
#include "blockhost/Diagram.h"
#include "blockhost/DiagramRunner.h"
#include "blockhost/RunModelFiles.h"
#include "blockhost/ValueText.h"
#include "host/CallLog.h"
#include "host/HostError.h"
#include "host/Ledger.h"
#include "host/ServicesCalc.h"
#include "host/ServicesModels.h"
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

// The reports the models give when memory runs out (CP1251, as shown).
const std::string OutOfMemoryBox =
    "\xCC\xE0\xEB\xEE \xEF\xE0\xEC\xFF\xF2\xE8 \xE4\xEB\xFF \xF0\xE0\xE1\xEE\xF2\xFB "
    "\xF4\xEE\xF0\xEC\xE8\xF0\xEE\xE2\xE0\xF2\xE5\xEB\xFF \xF2\xE0\xE1\xEB\xE8\xF6\nOut of memory (0)";
const std::string BuilderCaption = "\xD4\xEE\xF0\xEC\xE8\xF0\xEE\xE2\xE0\xED\xE8\xE5 \xF2\xE0\xE1\xEB\xE8\xF6";
const std::string AcceptErrorBox =
    "\xCE\xF8\xE8\xE1\xEA\xE0 \xEF\xF0\xE8\xE5\xEC\xE0 \xF4\xF3\xED\xEA\xF6\xE8\xE8 \xE2 \xE1\xEB\xEE\xEA";

// A message box as a run showed it, with the step that showed it (0: before the first step).
struct Shown {
    int64_t step;
    host::MessageBoxRecord box;
};

std::vector<Shown>* shownBoxes = nullptr;
int64_t currentStep = 0;

void CollectBox(const host::MessageBoxRecord& box) {
    if (shownBoxes != nullptr) shownBoxes->push_back({currentStep, box});
}

// What a run recorded: every scalar after every step and every matrix at the end, as text, with
// the boxes it showed and the stop requests of each step.
struct Trace {
    std::vector<std::string> names;  // the recorded scalars, "block.variable"
    std::vector<std::vector<std::string>> steps;
    std::vector<bool> stopRequests;  // whether a block asked the host to stop during each step
    std::vector<Shown> boxes;
    std::string matrices;
    bool completed = false;  // false: a host error stopped it

    // The value of the first recorded scalar of that variable name after step (counted from 1);
    // "" when none is recorded.
    std::string Value(std::size_t step, const std::string& variable) const {
        const std::string suffix = "." + variable;
        const auto at = std::find_if(names.begin(), names.end(), [&](const std::string& name) {
            return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
        });
        return at == names.end() ? std::string() : steps[step - 1][static_cast<std::size_t>(at - names.begin())];
    }
    std::vector<Shown> BoxesOf(int64_t step) const {
        std::vector<Shown> of;
        std::copy_if(boxes.begin(), boxes.end(), std::back_inserter(of),
                     [step](const Shown& shown) { return shown.step == step; });
        return of;
    }
};

// Runs the diagram as blockhost does: each calculator block on its own copy of its model template,
// which goes when the run ends.
Trace RunThrough(blockhost::Diagram diagram) {
    Trace trace;
    // The run asks for nothing the call log would show, and logging every call would cost the
    // sweep most of its time.
    host::CallLog& log = host::CallLog::Instance();
    log.SetEnabled(false);
    host::CalcState& calc = host::HostCalcState();
    shownBoxes = &trace.boxes;
    currentStep = 0;
    host::Host::Instance().SetMessageSink(CollectBox);
    try {
        const blockhost::RunModelFiles modelFiles(diagram, KIV_PLUGIN_DIR, KIV_SOURCE_DIR "/tool/include");
        blockhost::RunPlan plan(diagram);
        for (const blockhost::RecordedVariable& v : plan.Scalars()) trace.names.push_back(v.name);
        for (int64_t step = 1; step <= diagram.steps; ++step) {
            currentStep = step;
            calc.stopRequested = false;
            plan.Step(step);
            trace.stopRequests.push_back(calc.stopRequested);
            std::vector<std::string> row;
            for (const blockhost::RecordedVariable& v : plan.Scalars())
                row.push_back(blockhost::FormatScalar(v.type, v.Address()));
            trace.steps.push_back(row);
        }
        for (const blockhost::RecordedVariable& v : plan.Matrices())
            blockhost::WriteMatrix(v.Address(), v.type, [&](std::string_view text) { trace.matrices.append(text); });
        trace.completed = true;
    } catch (const host::HostError&) {
        // Reported, as blockhost reports it; what counts is what is left behind.
    }
    shownBoxes = nullptr;
    host::Host::Instance().Reset();
    return trace;
}

// The first step whose scalars, stop requests or boxes differ from the clean run's; 0 when none do.
std::size_t FirstDifference(const Trace& failed, const Trace& clean) {
    for (std::size_t step = 1; step <= clean.steps.size(); ++step) {
        const auto s = static_cast<int64_t>(step);
        if (failed.steps[step - 1] != clean.steps[step - 1] ||
            failed.stopRequests[step - 1] != clean.stopRequests[step - 1] ||
            failed.BoxesOf(s).size() != clean.BoxesOf(s).size())
            return step;
    }
    return 0;
}

// The boxes of one step, each as text | caption | flags | block, for messages that name them.
std::string Describe(const std::vector<Shown>& boxes) {
    std::string text;
    for (const Shown& shown : boxes)
        text += "[" + shown.box.text + " | " + shown.box.caption + " | " + std::to_string(shown.box.flags) + " | " +
                std::to_string(shown.box.block) + "] ";
    return text;
}

// Which kind of plug-in a reference run belongs to, by its folder.
enum class Kind { TableCalculator, SimpleCalculator, Recorder, SmallModel };

Kind KindOf(const fs::path& diagram) {
    const std::string folder = diagram.parent_path().parent_path().filename().string();
    if (folder.rfind("tabulator", 0) == 0) return Kind::TableCalculator;
    if (folder == "evaluator7") return Kind::SimpleCalculator;
    if (folder.find("Recorder") != std::string::npos) return Kind::Recorder;
    return Kind::SmallModel;
}

// What the table builder reports when a build cannot get its memory: the host's calculation
// stopped, the out-of-memory box once, an empty table with Error set and the block idle in that
// step; the request stays, so the next step builds the table (the small reference grids in one
// portion) and from there on the run is the clean one.
void ExpectOutOfMemoryReport(const Trace& failed, const Trace& clean, std::size_t step) {
    const std::vector<Shown> boxes = failed.BoxesOf(static_cast<int64_t>(step));
    ASSERT_EQ(boxes.size(), 1u) << "step " << step << ": " << Describe(failed.boxes);
    EXPECT_EQ(boxes[0].box.text, OutOfMemoryBox);
    EXPECT_EQ(boxes[0].box.caption, BuilderCaption);
    EXPECT_EQ(boxes[0].box.flags, MESSAGE_BOX_ERROR);
    EXPECT_EQ(boxes[0].box.block, 0);
    EXPECT_EQ(failed.boxes.size(), 1u) << Describe(failed.boxes);
    EXPECT_TRUE(failed.stopRequests[step - 1]) << "the host's calculation is asked to stop";
    EXPECT_EQ(failed.Value(step, "Error"), "1");
    EXPECT_EQ(failed.Value(step, "Finished"), "0");
    for (const char* idle : {"Mode", "Ready", "Calculated"}) {
        const std::string value = failed.Value(step, idle);
        if (!value.empty()) {
            EXPECT_EQ(value, "0") << idle;
        }
    }
    if (step == clean.steps.size()) return;
    EXPECT_EQ(failed.Value(step + 1, "Error"), "0") << "the next step builds the table";
    EXPECT_EQ(failed.Value(step + 1, "Finished"), "1");
    for (std::size_t later = step + 2; later <= clean.steps.size(); ++later)
        EXPECT_EQ(failed.steps[later - 1], clean.steps[later - 1]) << "step " << later;
    EXPECT_EQ(failed.matrices, clean.matrices);
}

// A calculator that cannot hand a function on says so; the block it could not reach keeps its own.
void ExpectAcceptErrorReport(const Trace& failed, std::size_t step) {
    const std::vector<Shown> boxes = failed.BoxesOf(static_cast<int64_t>(step));
    ASSERT_FALSE(boxes.empty()) << "step " << step << " changed what the calculators show, and nothing said why";
    for (const Shown& shown : boxes) {
        EXPECT_EQ(shown.box.text, AcceptErrorBox);
        EXPECT_EQ(shown.box.flags, MESSAGE_BOX_ERROR);
        EXPECT_EQ(shown.box.block, 0);
    }
}

void ExpectReported(Kind kind, const Trace& failed, const Trace& clean) {
    const std::size_t step = FirstDifference(failed, clean);
    if (step == 0) {
        EXPECT_EQ(failed.boxes.size(), clean.boxes.size()) << "a failure that changes nothing shows nothing";
        return;
    }
    switch (kind) {
        case Kind::TableCalculator:
            ExpectOutOfMemoryReport(failed, clean, step);
            return;
        case Kind::SimpleCalculator:
            ExpectAcceptErrorReport(failed, step);
            return;
        case Kind::Recorder:
            ADD_FAILURE() << "step " << step << " differs: a recorder delays a row it cannot append, and loses none";
            return;
        case Kind::SmallModel:
            // They report nothing and recompute their outputs every step.
            EXPECT_TRUE(failed.boxes.empty()) << Describe(failed.boxes);
            EXPECT_EQ(failed.steps.back(), clean.steps.back()) << "the step after the failure catches up";
            EXPECT_EQ(failed.matrices, clean.matrices);
            return;
    }
}

class AllocationSweepTest : public HostFixture {};

TEST_F(AllocationSweepTest, EveryHostAllocationFailingInTurnIsSurvivedAndReported) {
    host::MemoryLedger& ledger = host::MemoryLedger::Instance();
    const auto diagrams = ReferenceDiagrams();
    ASSERT_FALSE(diagrams.empty());
    std::uint64_t swept = 0;
    std::map<Kind, int> reported;
    for (const fs::path& file : diagrams) {
        SCOPED_TRACE(file.parent_path().parent_path().filename().string() + "/" + file.filename().string());
        blockhost::Diagram diagram = blockhost::ReadDiagram(file, KIV_PLUGIN_DIR);
        // One step more than the reference: a failure in its last step then has a step after it,
        // in which the block shows whether it recovers.
        ++diagram.steps;
        const Kind kind = KindOf(file);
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
                // A run that goes on keeps recording every step and reports what its blocks could
                // not do; one that stops says why.
                if (failed.completed) {
                    ASSERT_EQ(failed.steps.size(), clean.steps.size());
                    ExpectReported(kind, failed, clean);
                    if (FirstDifference(failed, clean) != 0) ++reported[kind];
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
    // The sweep must reach the failures that are reported, or it checks nothing of them.
    EXPECT_GT(reported[Kind::TableCalculator], 0);
    EXPECT_GT(reported[Kind::SimpleCalculator], 0);
}

}  // namespace
