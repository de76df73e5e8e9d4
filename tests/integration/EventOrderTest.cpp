// A host may send a block any of its events before the variable check. Each event a deliverable
// handles, and one it does not, goes to its blocks right after their initialisation; then the
// deliverable's reference run goes on as usual: nothing breaks, no host memory or host object
// stays held, and the run records what it records without that first event.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "abi/BlockTextRecords.h"
#include "abi/CrossBlockFunctions.h"
#include "blockhost/Diagram.h"
#include "blockhost/DiagramRunner.h"
#include "blockhost/RunModelFiles.h"
#include "blockhost/ValueText.h"
#include "host/CallLog.h"
#include "host/HostObjects.h"
#include "host/SavedText.h"
#include "host/ServicesCalc.h"
#include "host/ServicesForms.h"
#include "host/ServicesModels.h"
#include "tests/HostFixture.h"

namespace {

namespace fs = std::filesystem;

// What the first event comes with.
enum class Extra {
    None,
    Signature,    // the block's own variable structure
    UnknownCall,  // a function call under an id that no function was registered with
    SourceQuery,  // the function call that asks whether the block is a function source
    Draw,         // the block's drawing rectangle
    SavedText,    // the host's load of a saved text: settings, as a block of its kind saves them
    SaveText,     // the host's save
    Setup,        // the host's setup window, confirmed with what it shows
};

struct Event {
    uint32_t code;
    const char* name;
    Extra extra = Extra::None;
};

const Event Initialisation{BLOCK_EVENT_INIT, "Init"};
const Event Cleanup{BLOCK_EVENT_CLEANUP, "Cleanup"};
const Event Calculation{BLOCK_EVENT_CALCULATE, "Calculate"};
const Event Check{BLOCK_EVENT_CHECK_VARIABLES, "CheckVariables", Extra::Signature};
const Event Unhandled{99, "Unhandled"};

const Event SmallModelEvents[] = {Initialisation, Cleanup, Calculation, Check, Unhandled};

const Event CalculatorEvents[] = {
    Initialisation,
    Cleanup,
    Calculation,
    Check,
    {BLOCK_EVENT_SETUP, "Setup", Extra::Setup},
    {BLOCK_EVENT_CALC_START, "CalcStart"},
    {BLOCK_EVENT_CALC_RESET, "CalcReset"},
    {BLOCK_EVENT_FUNCTION_CALL, "UnknownFunctionCall", Extra::UnknownCall},
    {BLOCK_EVENT_FUNCTION_CALL, "IsFuncSourceCall", Extra::SourceQuery},
    {BLOCK_EVENT_SCAN_LINKS, "ScanLinks"},
    {BLOCK_EVENT_GET_HINT, "GetHint"},
    {BLOCK_EVENT_MODEL_REVERT, "ModelRevert"},
    {BLOCK_EVENT_MODEL_COMMIT, "ModelCommit"},
    {BLOCK_EVENT_QUERY_HELP, "QueryHelp"},
    {BLOCK_EVENT_MODEL_COMMIT_ALT, "ModelCommitAlt"},
    {BLOCK_EVENT_SEND_FUNCTION, "SendFunction"},
    {BLOCK_EVENT_SHOW_HELP, "ShowHelp"},
    {BLOCK_EVENT_EDIT_TEXT, "EditText"},
    {BLOCK_EVENT_SHOW_SAMPLES, "ShowSamples"},
    {BLOCK_EVENT_LOAD_TEXT, "LoadText", Extra::SavedText},
    {BLOCK_EVENT_SAVE_TEXT, "SaveText", Extra::SaveText},
    {BLOCK_EVENT_DRAW, "Draw", Extra::Draw},
    Unhandled,
};

// Each deliverable with a reference run in which it takes part.
struct Deliverable {
    const char* plugin;
    const char* diagram;  // under the source tree
    bool calculator;
};

const Deliverable Deliverables[] = {
    {"recorderb", "models/TableRecorder/reference/warmup-and-clear.toml", false},
    {"recordera", "models/TableRecorder/reference/recorded-accumulator.toml", false},
    {"flagrecorderb", "models/TableRecorderFlagLast/reference/clear-in-warmup.toml", false},
    {"flagrecordera", "models/TableRecorderFlagLast/reference/extra-columns.toml", false},
    {"limitrecordera", "models/LimitedTableRecorder/reference/limit-and-clear.toml", false},
    {"smoothera", "models/SmoothingFilter/reference/four-rows.toml", false},
    {"columnjoinb", "models/ColumnJoin/reference/join.toml", false},
    {"accumulatorb", "models/BoundedAccumulator/reference/limit-and-reset.toml", false},
    {"accumulatora", "models/BoundedAccumulator/reference/lost-increments.toml", false},
    {"selectorb", "models/MatrixSelector/reference/select.toml", false},
    {"columnmeana", "models/ColumnMean/reference/means.toml", false},
    {"tabulator10", "plugins/tabulator10/reference/product-integral.toml", true},
    {"tabulator6", "plugins/tabulator6/reference/product-integral.toml", true},
    {"tabulator9", "plugins/tabulator9/reference/tent.toml", true},
    {"tabulator3", "plugins/tabulator3/reference/ramp-derivative.toml", true},
    {"evaluator7", "plugins/evaluator7/reference/chain.toml", true},
};

struct Case {
    const Deliverable* deliverable;
    const Event* event;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.deliverable->plugin << " " << c.event->name;
}

std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (const Deliverable& d : Deliverables) {
        if (d.calculator) {
            for (const Event& e : CalculatorEvents) cases.push_back({&d, &e});
        } else {
            for (const Event& e : SmallModelEvents) cases.push_back({&d, &e});
        }
    }
    return cases;
}

// The settings text of a block of the kind that is loaded: a block saves its setup the same way.
std::string SettingsText(const std::string& plugin) {
    return plugin == "evaluator7" ? "kivbcppsetupparameters begin var TR_params 0 var TR_text \"\" end"
                                  : "kivbcppsetupparameters begin var tactcount_setup 1000 var noautostart_setup 0 "
                                    "var TR_params 0 var TR_text \"\" var StartCycles_setup 20 end";
}

void Send(host::HostBlock& block, const Event& event) {
    host::Host& host = host::Host::Instance();
    switch (event.extra) {
        case Extra::None:
            host.SendEvent(block, event.code);
            return;
        case Extra::Signature: {
            std::string signature = block.description.Signature();
            host.SendEvent(block, event.code, signature.data());
            return;
        }
        case Extra::UnknownCall:
        case Extra::SourceQuery: {
            int32_t ignored = 0;
            FunctionCallRecord call{
                event.extra == Extra::UnknownCall ? INT32_MAX : host.RegisterFunction(CrossBlockFunctionNames[0]),
                &ignored};
            host.SendEvent(block, event.code, &call);
            return;
        }
        case Extra::Draw: {
            DrawRecord draw{};
            draw.left = 10;
            draw.top = 20;
            draw.width = 64;
            draw.height = 48;
            host.SendEvent(block, event.code, &draw);
            return;
        }
        case Extra::SavedText:
            host::LoadBlockText(block, SettingsText(block.plugin->Name()));
            return;
        case Extra::SaveText:
            host::SaveBlockText(block);
            return;
        case Extra::Setup:
            host::ScriptFormActions({});
            host.SendEvent(block, event.code);
            host::ClearForms();
            return;
    }
}

// What a run recorded: every scalar after every step, every matrix at the end, the messages shown.
struct Trace {
    std::vector<std::string> steps;
    std::string matrices;
    std::vector<std::string> messages;
    bool operator==(const Trace&) const = default;
};

void PrintTo(const Trace& t, std::ostream* os) {
    for (const std::string& step : t.steps) *os << step << "\n";
    *os << t.matrices;
    for (const std::string& message : t.messages) *os << "box: " << message << "\n";
}

std::vector<std::string>* shownMessages = nullptr;

void CollectMessage(const host::MessageBoxRecord& box) {
    if (shownMessages != nullptr) shownMessages->push_back(box.text);
}

// The deliverable's reference run, with first sent to each of its blocks right after their
// initialisation. blocksInert: afterwards, whether every such block was left without a model object.
Trace RunWithFirst(const Deliverable& d, const std::vector<Event>& first, bool* blocksInert = nullptr) {
    Trace trace;
    blockhost::Diagram diagram = blockhost::ReadDiagram(fs::path(KIV_SOURCE_DIR) / d.diagram, KIV_PLUGIN_DIR);
    host::Host& host = host::Host::Instance();
    host.Reset();  // as a run starts
    host::CallLog::Instance().SetEnabled(false);
    shownMessages = &trace.messages;
    host.SetMessageSink(CollectMessage);
    {
        const blockhost::RunModelFiles modelFiles(diagram, KIV_PLUGIN_DIR, KIV_SOURCE_DIR "/tool/include");
        std::vector<host::HostBlock*> sent;
        blockhost::RunPlan plan(diagram, [&](host::HostBlock& block) {
            if (block.plugin->Name() != d.plugin) return;
            for (const Event& event : first) Send(block, event);
            sent.push_back(&block);
        });
        for (int64_t step = 1; step <= diagram.steps; ++step) {
            plan.Step(step);
            std::string row;
            for (const blockhost::RecordedVariable& v : plan.Scalars())
                row += blockhost::FormatScalar(v.type, v.Address()) + ",";
            trace.steps.push_back(row);
        }
        for (const blockhost::RecordedVariable& v : plan.Matrices())
            blockhost::WriteMatrix(v.Address(), v.type, [&](std::string_view text) { trace.matrices.append(text); });
        if (blocksInert != nullptr) {
            *blocksInert = !sent.empty();
            for (const host::HostBlock* block : sent)
                *blocksInert = *blocksInert && block->record.modelObject == nullptr;
        }
    }
    shownMessages = nullptr;
    host.Reset();
    return trace;
}

class EventOrderTest : public HostFixture, public ::testing::WithParamInterface<Case> {};

TEST_P(EventOrderTest, AFirstEventBeforeTheCheckLeavesTheRunAsItWas) {
    const Deliverable& d = *GetParam().deliverable;
    const Event& event = *GetParam().event;
    const Trace usual = RunWithFirst(d, {});
    ASSERT_FALSE(usual.steps.empty());

    if (event.code == BLOCK_EVENT_CLEANUP) {
        // The block is gone as far as its plug-in knows: later events must not reach it.
        bool inert = false;
        RunWithFirst(d, {event}, &inert);
        EXPECT_TRUE(inert);
    } else if (event.code == BLOCK_EVENT_CALCULATE) {
        // A step is a step: it counts as one taken right after the check would.
        EXPECT_EQ(RunWithFirst(d, {event}), RunWithFirst(d, {Check, event}));
    } else {
        EXPECT_EQ(RunWithFirst(d, {event}), usual);
    }
}

INSTANTIATE_TEST_SUITE_P(Deliverables, EventOrderTest, ::testing::ValuesIn(Cases()), [](const auto& p) {
    return std::string(p.param.deliverable->plugin) + "_" + p.param.event->name;
});

}  // namespace
