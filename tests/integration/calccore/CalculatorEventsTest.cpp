// Both calculators as the host loads them, answering the host events that the shared half
// handles: the report of a ring of blocks with its icon and hint, function calls it does not
// know, the opening of a setup while the model editor is open, editing the block's text, help and
// samples, the model file's backup on commit and revert, and a saved model copy that cannot be
// written.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "abi/BlockTextRecords.h"
#include "abi/CrossBlockFunctions.h"
#include "abi/HostMeanings.h"
#include "host/PathRoots.h"
#include "host/SavedText.h"
#include "host/ServicesCalc.h"
#include "host/ServicesModels.h"
#include "host/ServicesSystem.h"
#include "host/ServicesTools.h"
#include "tests/ScratchFolder.h"
#include "tests/integration/calccore/CalculatorFixture.h"

namespace {

namespace fs = std::filesystem;

// The icon as the call log records it.
const std::string LoopIcon = std::to_string(STD_ICON_TRANSFER_LOOP);

class CalculatorEventsTest : public CalculatorTest {
protected:
    // Two blocks linked into a ring, whose function a loaded diagram sends round: b meets it again.
    void MakeRing() {
        a_ = &Calc("a");
        b_ = &Calc("b");
        Link(*a_, "FuncOut", *b_, "FuncIn");
        Link(*b_, "FuncOut", *a_, "FuncIn");
    }
    static void LoadInALoadedDiagram(host::HostBlock& block) {
        host::SystemIntScope loaded({{SYSTEM_INT_STATE, SYSTEM_STATE_LOADED_SYSTEM}});
        std::string text;
        Send(block, BLOCK_EVENT_LOAD_TEXT, text.data());
    }
    // What the block draws and hints in a rectangle of 31 by 20 at (10, 10).
    static std::vector<std::string> Shown(host::HostBlock& block) {
        DrawRecord draw{};
        draw.left = 10;
        draw.top = 10;
        draw.width = 31;
        draw.height = 20;
        host::CallLog::Instance().Clear();
        Send(block, BLOCK_EVENT_DRAW, &draw);
        int32_t result = BLOCK_RESULT_NONE;
        Send(block, BLOCK_EVENT_GET_HINT, &result);
        std::vector<std::string> seen;
        for (const host::ServiceCall& call : Calls("kivXGDrawStdIcon"))
            seen.push_back("icon " + call.args.at(0) + "," + call.args.at(1) + "," + call.args.at(2));
        for (const host::ServiceCall& call : Calls("kivSetHintText")) seen.push_back("hint " + call.args.at(0));
        return seen;
    }

    host::HostBlock* a_ = nullptr;
    host::HostBlock* b_ = nullptr;
};

// The ring is pending from the load to the next link scan: nothing is reported, drawn or hinted
// until then. The scan reports it once, at the block that met the function again, which then
// shows the icon and the hint; the scan after that clears them.
TEST_P(CalculatorEventsTest, ARingStartedByALoadIsReportedAtTheNextLinkScanAndClearedAtTheOneAfter) {
    MakeRing();
    host::HostBlock& a = *a_;
    host::HostBlock& b = *b_;
    EXPECT_TRUE(Shown(a).empty());
    EXPECT_TRUE(Shown(b).empty());
    LoadInALoadedDiagram(a);
    EXPECT_TRUE(host::Host::Instance().MessageBoxes().empty());
    EXPECT_TRUE(Shown(a).empty()) << "pending";
    EXPECT_TRUE(Shown(b).empty()) << "pending";

    host::Host::Instance().ScanAllLinks();
    ASSERT_EQ(host::Host::Instance().MessageBoxes().size(), 1u);
    const host::MessageBoxRecord box = host::Host::Instance().MessageBoxes()[0];
    EXPECT_EQ(box.block, 0);
    EXPECT_EQ(box.flags, MESSAGE_BOX_WARNING);
    EXPECT_EQ(box.eventBlock, b.handle) << "the second block met the function again";
    EXPECT_TRUE(Shown(a).empty());
    EXPECT_EQ(Shown(b), (std::vector<std::string>{"icon 17,12," + LoopIcon, "hint " + box.text}));
    // Without the host's standard icons nothing is drawn.
    host::HostCalcState().hasStdIcons = false;
    EXPECT_EQ(Shown(b), (std::vector<std::string>{"hint " + box.text}));
    host::HostCalcState().hasStdIcons = true;

    host::Host::Instance().ScanAllLinks();
    EXPECT_EQ(host::Host::Instance().MessageBoxes().size(), 1u) << "reported once";
    EXPECT_TRUE(Shown(b).empty());
}

// Only the load of a whole diagram sends the function on: a block loaded on its own, or in any
// other state of the host, leaves its receivers alone, so no ring can come of it.
TEST_P(CalculatorEventsTest, ALoadOutsideALoadedDiagramSendsNoFunction) {
    MakeRing();
    for (const auto state : {SYSTEM_STATE_LOADING_BLOCK, SYSTEM_STATE_SAVING}) {
        host::SystemIntScope scope({{SYSTEM_INT_STATE, state}});
        std::string text;
        Send(*a_, BLOCK_EVENT_LOAD_TEXT, text.data());
    }
    host::Host::Instance().ScanAllLinks();
    EXPECT_TRUE(host::Host::Instance().MessageBoxes().empty());
    EXPECT_TRUE(Shown(*a_).empty());
    EXPECT_TRUE(Shown(*b_).empty());
}

// Halves are rounded toward zero, also when the icon is wider than the rectangle; no rectangle
// the host reports overflows the arithmetic, and an icon of no size is not drawn.
TEST_P(CalculatorEventsTest, TheLoopIconIsCentredInAnyRectangleAndNeedsTheIconsSize) {
    MakeRing();
    Send(*a_, BLOCK_EVENT_MODEL_COMMIT);  // nothing sent: commit only drops the backup
    LoadInALoadedDiagram(*a_);
    host::Host::Instance().ScanAllLinks();

    struct Case {
        int32_t left, top, width, height, iconWidth, iconHeight;
        std::string x, y;  // "" when nothing is drawn
    };
    const Case cases[] = {
        {10, 10, 31, 20, 16, 16, "17", "12"},
        {10, 10, 11, 20, 16, 16, "8", "12"},
        {-5, 10, 4, 20, 9, 16, "-7", "12"},
        {10, 20, 101, 50, 32, 32, "44", "29"},
        {INT32_MAX, 10, 2, 20, 2, 16, std::to_string(INT32_MAX), "12"},
        {INT32_MAX, 10, INT32_MAX, 20, 32, 16, "-1073741842", "12"},  // past the 32 bits of the host's coordinates
        {INT32_MIN, 10, INT32_MIN, 20, 32, 16, "1073741808", "12"},
        {10, 10, 31, 20, 0, 16, "", ""},
    };
    for (const Case& c : cases) {
        host::SetStdIconSize(c.iconWidth, c.iconHeight);
        DrawRecord draw{};
        draw.left = c.left;
        draw.top = c.top;
        draw.width = c.width;
        draw.height = c.height;
        host::CallLog::Instance().Clear();
        Send(*b_, BLOCK_EVENT_DRAW, &draw);
        const auto calls = Calls("kivXGDrawStdIcon");
        if (c.x.empty()) {
            EXPECT_TRUE(calls.empty()) << c.iconWidth;
        } else {
            ASSERT_EQ(calls.size(), 1u) << c.left << " " << c.width;
            EXPECT_EQ(calls[0].args, (std::vector<std::string>{c.x, c.y, LoopIcon})) << c.left << " " << c.width;
        }
    }
}

// Of the five cross-block functions only the source question is answered "done"; an id that is
// none of them runs nothing.
TEST_P(CalculatorEventsTest, AFunctionCallWithAnUnknownIdRunsNothing) {
    host::HostBlock& calc = Calc("calc");
    host::HostBlock& other = Calc("other");
    Link(calc, "FuncOut", other, "FuncIn");
    host::Host& host = host::Host::Instance();
    const int32_t known = host.RegisterFunction(CrossBlockFunctionNames[0]);
    host::CallLog::Instance().Clear();
    for (const int32_t id : {host.RegisterFunction("test.calculator.unknown"), -12345}) {
        FunctionCallRecord unknown{id, nullptr};
        EXPECT_EQ(Send(calc, BLOCK_EVENT_FUNCTION_CALL, &unknown), BLOCK_RESULT_NONE) << id;
    }
    EXPECT_TRUE(Calls("kivCallBlockFunction").empty());
    EXPECT_TRUE(host.MessageBoxes().empty());
    FunctionCallRecord isSource{known, nullptr};
    EXPECT_EQ(Send(calc, BLOCK_EVENT_FUNCTION_CALL, &isSource), BLOCK_RESULT_DONE);
}

TEST_P(CalculatorEventsTest, EditingTheBlockTextTakesTheToolsTextOnlyWhenItAccepts) {
    host::HostBlock& calc = Calc("calc");
    host::SetToolScript("[answer]\nresult = 0\nappearance = refused\n[answer]\nresult = 1\nappearance = taken\n");
    for (const char* expected : {"TR_text \"\"", "TR_text taken"}) {
        EXPECT_EQ(Send(calc, BLOCK_EVENT_EDIT_TEXT), BLOCK_RESULT_NONE);
        const std::string saved = host::SaveBlockText(calc);
        EXPECT_NE(saved.find(expected), std::string::npos) << saved;
    }
}

// The help file lies below the host's help folder, the samples file below the samples root.
struct HelpCase {
    const char* name;
    const char* file;  // the one file there is
    bool help, samples;
    const char* shown;  // as the plug-in names it to the host
    uint32_t flags;
};

void PrintTo(const HelpCase& c, std::ostream* os) {
    *os << c.name;
}

const HelpCase HelpCases[] = {
    {"HelpFile", "Blocks/Z91.ui", true, false, "Blocks\\Z91.ui", BLOCK_FLAG_HAS_HELP},
    {"SamplesFile", "Z91/Z91.ui", false, true, "$SAMPLES$\\Z91\\Z91.ui", BLOCK_FLAG_HAS_SAMPLES},
};

class HelpTest : public CalculatorBlocks, public ::testing::WithParamInterface<std::tuple<Calculator, HelpCase>> {};

TEST_P(HelpTest, HelpAndSamplesAreShownOnlyWhenTheirFilesExist) {
    const auto& [calculator, c] = GetParam();
    host::Host& host = host::Host::Instance();
    // The help files' presence is looked up once per loaded plug-in: start from a fresh load.
    host.UnloadPlugin(host.LoadPlugin(std::string(KIV_PLUGIN_DIR) + "/" + calculator.plugin + ".so"));
    ScratchFolder help;
    fs::create_directories((help.Path() / c.file).parent_path());
    std::ofstream(help.Path() / c.file) << "help";
    ASSERT_TRUE(host::SetPathRoots({KIV_PLUGIN_DIR, help.Path().string(), KIV_SOURCE_DIR "/tool/include", ""}));
    host::SetSystemPath(SYSTEM_PATH_HELP, help.Path().string());
    host::HostBlock& calc = CalcOf(calculator, "calc");
    host::CallLog::Instance().Clear();
    EXPECT_EQ(Send(calc, BLOCK_EVENT_SHOW_HELP), c.help ? BLOCK_RESULT_DONE : BLOCK_RESULT_NONE);
    EXPECT_EQ(Send(calc, BLOCK_EVENT_SHOW_SAMPLES), c.samples ? BLOCK_RESULT_DONE : BLOCK_RESULT_NONE);
    const auto shown = Calls("kivShowHelp");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].args, (std::vector<std::string>{c.shown, calculator.helpTopic, "0"}));
    EXPECT_EQ(Send(calc, BLOCK_EVENT_QUERY_HELP), BLOCK_RESULT_NONE);
    EXPECT_EQ(calc.record.flags & (BLOCK_FLAG_HAS_HELP | BLOCK_FLAG_HAS_SAMPLES), c.flags);
}

INSTANTIATE_TEST_SUITE_P(Calculators, HelpTest,
                         ::testing::Combine(::testing::ValuesIn(Calculators()), ::testing::ValuesIn(HelpCases)),
                         [](const ::testing::TestParamInfo<HelpTest::ParamType>& p) {
                             return std::string(std::get<0>(p.param).plugin) + "_" + std::get<1>(p.param).name;
                         });

// A setup first asks the block linked to its function input whether it is a function source (the
// table calculator then loads its captions), and only then looks at the model editor: with the
// editor open the setup is refused, but the linked block has been asked all the same.
TEST_P(CalculatorEventsTest, TheSetupAsksTheLinkedSourceBeforeItLooksAtTheModelEditor) {
    struct Case {
        const char* label;
        bool linked;
    };
    const Case cases[] = {{"source", true}, {"alone", false}};
    const std::vector<std::string> watched = {"kivcompGetBlockModelData", "kivEnumConnectedBlocksByVar",
                                              "kivCallBlockFunction",     "kivUIMODLoadGroup",
                                              "kivcompIsEditorOpen",      "kivcompOpenBlockModelEditor"};
    for (const Case& c : cases) {
        host::HostBlock& calc = Calc(std::string("calc_") + c.label);
        host::HostBlock& source = Calc(std::string("source_") + c.label);
        if (c.linked) Link(source, "FuncOut", calc, "FuncIn");
        host::SetEditorOpen(calc.handle, true);
        host::Host::Instance().ClearRecords();
        host::CallLog::Instance().Clear();
        EXPECT_EQ(Send(calc, BLOCK_EVENT_SETUP), BLOCK_RESULT_NONE) << c.label;

        const std::string self = std::to_string(calc.handle);
        std::vector<std::string> expected = {"kivcompGetBlockModelData " + self, "kivEnumConnectedBlocksByVar " + self};
        if (c.linked) expected.push_back("kivCallBlockFunction " + std::to_string(source.handle));
        if (GetParam().setupLoadsCaptions) expected.emplace_back("kivUIMODLoadGroup");
        expected.push_back("kivcompIsEditorOpen " + self);
        expected.push_back("kivcompOpenBlockModelEditor " + self);
        std::vector<std::string> seen;
        for (const host::ServiceCall& call : host::CallLog::Instance().Calls()) {
            if (std::find(watched.begin(), watched.end(), call.name) == watched.end()) continue;
            seen.push_back(call.name == "kivUIMODLoadGroup" ? call.name : call.name + " " + call.args.at(0));
        }
        EXPECT_EQ(seen, expected) << c.label;
        EXPECT_EQ(host::Host::Instance().MessageBoxes().size(), 1u) << c.label << ": close the editor first";
        host::SetEditorOpen(calc.handle, false);
    }
}

// A commit drops the backup of the model file and keeps what the file holds; a revert puts the
// backup back in place of the file.
TEST_P(CalculatorEventsTest, TheModelFilesBackupIsDroppedOnCommitAndPutBackOnRevert) {
    for (const uint32_t event : {BLOCK_EVENT_MODEL_COMMIT, BLOCK_EVENT_MODEL_COMMIT_ALT, BLOCK_EVENT_MODEL_REVERT}) {
        host::HostBlock& calc = Calc("calc" + std::to_string(event));
        const std::string before = ReadText(ModelFile(calc));
        fs::path backup = ModelFile(calc);
        backup.replace_extension(".res");
        std::ofstream(ModelFile(calc), std::ios::trunc) << "edited";
        fs::copy_file(fs::path(KIV_PLUGIN_DIR) / GetParam().modelFile, backup);
        const uint32_t flags = calc.record.flags;
        EXPECT_EQ(Send(calc, event), BLOCK_RESULT_NONE) << event;
        EXPECT_FALSE(fs::exists(backup)) << event;
        EXPECT_EQ(ReadText(ModelFile(calc)), event == BLOCK_EVENT_MODEL_REVERT ? before : "edited") << event;
        if (!GetParam().marksCommit || event == BLOCK_EVENT_MODEL_REVERT) {
            EXPECT_EQ(calc.record.flags, flags) << event;
        }
    }
}

TEST_P(CalculatorEventsTest, ASavedModelCopyThatCannotBeWrittenIsReported) {
    // A name this long leaves no room for the name the new text is first written under.
    host::HostBlock& calc = Calc(std::string(250, 'm'));
    const std::string before = ReadText(ModelFile(calc));
    host::LoadBlockText(calc, "z91_model \"V q V 1\\nF\\nTq\\nX\\nC\\n|return q;\\n}\\n#ORDER#\\nq\"");
    ASSERT_EQ(host::Host::Instance().MessageBoxes().size(), 1u);
    EXPECT_EQ(host::Host::Instance().MessageBoxes()[0].flags, MESSAGE_BOX_ERROR);
    EXPECT_TRUE(host::ExecutedCommands().empty());
    // The block goes on with the model it has.
    EXPECT_EQ(ReadText(ModelFile(calc)), before);
    EXPECT_EQ(GetVariable<uint8_t>(calc, "Start"), 1);
}

INSTANTIATE_TEST_SUITE_P(Calculators, CalculatorEventsTest, ::testing::ValuesIn(Calculators()), CalculatorName);

}  // namespace
