// A tabulator9 block as the host loads it, answering the events besides the calculation step and the
// exchange: loading its saved text, the model file's revert, help and samples, editing the block's
// text, and codes it has no handler for.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/BlockModels.h"
#include "host/CallLog.h"
#include "host/Host.h"
#include "host/PathRoots.h"
#include "host/SavedText.h"
#include "host/SystemState.h"
#include "host/ToolLibraries.h"
#include "tests/ScratchFolder.h"
#include "tests/unit/exchange/ExchangeFixture.h"

namespace {

namespace fs = std::filesystem;

class TabulatorEventsTest : public ExchangeTest {
protected:
    host::HostBlock& Tabulator(const std::string& name) {
        host::HostBlock& block = Relay(name, "tabulator9");
        fs::copy_file(fs::path(KIV_PLUGIN_DIR) / "QevZ91RhoTableCalc9.mdl", ModelFile(block));
        return block;
    }
    static int32_t Send(host::HostBlock& block, uint32_t event, void* extra = nullptr) {
        return host::Host::Instance().SendEvent(block, event, extra);
    }
    static std::vector<host::ServiceCall> Calls(const char* service) {
        std::vector<host::ServiceCall> calls;
        for (const host::ServiceCall& call : host::CallLog::Instance().Calls())
            if (call.name == service) calls.push_back(call);
        return calls;
    }
};

struct LoadCase {
    const char* name;
    const char* probe;  // the tool's answer to the appearance probe at the block's initialisation
    uint32_t flags;
    bool built;  // the block has built its table: no recalculation is needed
    const char* text;
    uint8_t start;
    bool textRect;
    bool shown;  // the block shows the appearance text
};

void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

class TabulatorLoadTest : public TabulatorEventsTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(TabulatorLoadTest, LoadingRaisesStartForARecalculationAndShowsTheAppearance) {
    const LoadCase& c = GetParam();
    host::SetToolScript(std::string("probe = ") + c.probe + "\n");
    host::HostBlock& tab = Tabulator("tab");
    if (c.built) {
        SetVariable<double>(tab, "Arg_max", 0.0);  // a one-point table
        SetVariable<uint8_t>(tab, "Permissions_changed", 1);
        Send(tab, BLOCK_EVENT_CALCULATE);
        ASSERT_EQ(GetVariable<uint8_t>(tab, "Finished"), 1);
    }
    tab.record.flags |= c.flags | BLOCK_FLAG_TEXT_RECT;
    tab.rectText = "before";
    SetVariable<uint8_t>(tab, "Start", 0);
    host::LoadBlockText(tab, c.text);
    EXPECT_EQ(GetVariable<uint8_t>(tab, "Start"), c.start);
    EXPECT_EQ((tab.record.flags & BLOCK_FLAG_TEXT_RECT) != 0, c.textRect);
    EXPECT_EQ(tab.rectText.find("shown") != std::string::npos, c.shown) << tab.rectText;
}

constexpr char Shown[] = "kivbcppsetupparameters begin var TR_params 3 var TR_text shown end";
constexpr char ShownWithoutType[] = "kivbcppsetupparameters begin var TR_params 0 var TR_text shown end";

INSTANTIATE_TEST_SUITE_P(
    Loads, TabulatorLoadTest,
    ::testing::Values(LoadCase{"ANewBlock", "1", 0, false, Shown, 1, true, true},
                      LoadCase{"NoStart", "1", BLOCK_FLAG_NO_START, false, Shown, 0, true, true},
                      LoadCase{"NothingToRecalculate", "1", 0, true, Shown, 0, true, true},
                      // Type 0 leaves the block's own text as it is.
                      LoadCase{"NoAppearanceType", "1", 0, false, ShownWithoutType, 1, false, false},
                      LoadCase{"AToolWithoutTheAppearance", "0", 0, false, Shown, 1, false, false}),
    [](const ::testing::TestParamInfo<LoadCase>& c) { return std::string(c.param.name); });

TEST_F(TabulatorEventsTest, ARevertPutsTheBackupBackInPlaceOfTheModelFile) {
    host::HostBlock& tab = Tabulator("tab");
    const std::string before = ReadText(ModelFile(tab));
    fs::path backup = ModelFile(tab);
    backup.replace_extension(".res");
    std::ofstream(ModelFile(tab), std::ios::trunc) << "edited";
    fs::copy_file(fs::path(KIV_PLUGIN_DIR) / "QevZ91RhoTableCalc9.mdl", backup);
    EXPECT_EQ(Send(tab, BLOCK_EVENT_MODEL_REVERT), BLOCK_RESULT_NONE);
    EXPECT_EQ(ReadText(ModelFile(tab)), before);
    EXPECT_FALSE(fs::exists(backup));
}

TEST_F(TabulatorEventsTest, HelpAndSamplesAreShownOnlyWhenTheirFilesExist) {
    // The help files' presence is looked up once per loaded plug-in: start from a fresh load.
    host::Host::Instance().UnloadPlugin(
        host::Host::Instance().LoadPlugin(std::string(KIV_PLUGIN_DIR) + "/tabulator9.so"));
    ScratchFolder help;
    fs::create_directories(help.Path() / "Z91");
    std::ofstream(help.Path() / "Z91" / "Z91.ui") << "samples";
    ASSERT_TRUE(host::SetPathRoots({KIV_PLUGIN_DIR, help.Path().string(), KIV_SOURCE_DIR "/tool/include", ""}));
    host::SetSystemPath(SYSTEM_PATH_HELP, help.Path().string());
    host::HostBlock& tab = Tabulator("tab");
    host::CallLog::Instance().Clear();
    EXPECT_EQ(Send(tab, BLOCK_EVENT_SHOW_HELP), BLOCK_RESULT_NONE);
    EXPECT_EQ(Send(tab, BLOCK_EVENT_SHOW_SAMPLES), BLOCK_RESULT_DONE);
    const auto shown = Calls("kivShowHelp");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].args, (std::vector<std::string>{"$SAMPLES$\\Z91\\Z91.ui", "Z91RhoTableCalc", "0"}));
    EXPECT_EQ(Send(tab, BLOCK_EVENT_QUERY_HELP), BLOCK_RESULT_NONE);
    EXPECT_EQ(tab.record.flags & (BLOCK_FLAG_HAS_HELP | BLOCK_FLAG_HAS_SAMPLES), BLOCK_FLAG_HAS_SAMPLES);
}

TEST_F(TabulatorEventsTest, EditingTheBlockTextTakesTheToolsTextOnlyWhenItAccepts) {
    host::HostBlock& tab = Tabulator("tab");
    host::SetToolScript("[answer]\nresult = 0\nappearance = refused\n[answer]\nresult = 1\nappearance = taken\n");
    for (const char* expected : {"TR_text \"\"", "TR_text taken"}) {
        EXPECT_EQ(Send(tab, BLOCK_EVENT_EDIT_TEXT), BLOCK_RESULT_NONE);
        const std::string saved = host::SaveBlockText(tab);
        EXPECT_NE(saved.find(expected), std::string::npos) << saved;
    }
}

TEST_F(TabulatorEventsTest, CodesWithoutAHandlerAnswerNoneAndChangeNothing) {
    host::HostBlock& tab = Tabulator("tab");
    SetVariable<double>(tab, "Arg_max", 0.0);
    SetVariable<uint8_t>(tab, "Permissions_changed", 1);
    Send(tab, BLOCK_EVENT_CALCULATE);
    const std::size_t size = tab.description.AreaSize();
    const std::vector<unsigned char> area(tab.area.get(), tab.area.get() + size);
    const uint32_t flags = tab.record.flags;
    const std::string saved = host::SaveBlockText(tab);
    for (const uint32_t event : {3u, 6u, 19u, 24u, 99u, 150u, 152u, 0xFFFFFFFFu}) {
        host::CallLog::Instance().Clear();
        EXPECT_EQ(Send(tab, event), BLOCK_RESULT_NONE) << event;
        EXPECT_TRUE(host::CallLog::Instance().Calls().empty()) << event;
        EXPECT_EQ(std::vector<unsigned char>(tab.area.get(), tab.area.get() + size), area) << event;
        EXPECT_EQ(tab.record.flags, flags) << event;
    }
    EXPECT_EQ(host::SaveBlockText(tab), saved);
    EXPECT_TRUE(host::Host::Instance().MessageBoxes().empty());
}

}  // namespace
