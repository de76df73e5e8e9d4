// A tabulator9 block as the host loads it, answering the events besides the calculation step, the
// exchange and those the calculators share (tests/integration/calccore): loading its saved text,
// and codes it has no handler for.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/CallLog.h"
#include "host/Host.h"
#include "host/SavedText.h"
#include "host/ServicesModels.h"
#include "host/ServicesSystem.h"
#include "host/ServicesTools.h"
#include "tests/unit/exchange/ExchangeFixture.h"

namespace {

namespace fs = std::filesystem;

// Both tests drive the block through the host's events and read the effect back from its
// variables, record flags and saved text.
class TabulatorEventsTest : public ExchangeTest {
protected:
    // The block comes first because ModelFile needs it. copy_file without options fails on an
    // existing target, so each block needs a model file path not yet taken.
    host::HostBlock& Tabulator(const std::string& name) {
        host::HostBlock& block = Relay(name, "tabulator9");
        fs::copy_file(fs::path(KIV_PLUGIN_DIR) / "QevZ91RhoTableCalc9.mdl", ModelFile(block));
        return block;
    }
    static int32_t Send(host::HostBlock& block, uint32_t event, void* extra = nullptr) {
        return host::Host::Instance().SendEvent(block, event, extra);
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

// GoogleTest prints the parameter through this in failure messages, instead of dumping the
// struct's bytes.
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

class TabulatorLoadTest : public TabulatorEventsTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(TabulatorLoadTest, LoadingRaisesStartForARecalculationAndShowsTheAppearance) {
    const LoadCase& c = GetParam();
    // Set before the block is created, since the probe is answered during its initialisation; a
    // later script would miss it.
    host::SetToolScript(std::string("probe = ") + c.probe + "\n");
    host::HostBlock& tab = Tabulator("tab");
    // A single point lets one calculation step finish the table; the assertion stops the case if
    // it did not, as the expected Start of 0 rests on it.
    if (c.built) {
        SetVariable<double>(tab, "Arg_max", 0.0);  // a one-point table
        SetVariable<uint8_t>(tab, "Permissions_changed", 1);
        Send(tab, BLOCK_EVENT_CALCULATE);
        ASSERT_EQ(GetVariable<uint8_t>(tab, "Finished"), 1);
    }
    // The three values are preset so that the load alone explains what is read afterwards: the
    // flag is on, so finding it off means the load cleared it; "before" does not contain "shown";
    // and Start is 0, so a 1 was raised by the load.
    tab.record.flags |= c.flags | BLOCK_FLAG_TEXT_RECT;
    tab.rectText = "before";
    SetVariable<uint8_t>(tab, "Start", 0);
    host::LoadBlockText(tab, c.text);
    EXPECT_EQ(GetVariable<uint8_t>(tab, "Start"), c.start);
    EXPECT_EQ((tab.record.flags & BLOCK_FLAG_TEXT_RECT) != 0, c.textRect);
    EXPECT_EQ(tab.rectText.find("shown") != std::string::npos, c.shown) << tab.rectText;
}

// The two texts differ only in TR_params, 3 against 0, so a different outcome comes from the type
// and not from the text.
constexpr char Shown[] = "kivbcppsetupparameters begin var TR_params 3 var TR_text shown end";
constexpr char ShownWithoutType[] = "kivbcppsetupparameters begin var TR_params 0 var TR_text shown end";

// Each later case changes one thing from ANewBlock: the flag, the built table, the text or the
// probe. Start and appearance are independent: NoStart gives Start 0 with the text shown,
// NoAppearanceType gives Start 1 without it.
INSTANTIATE_TEST_SUITE_P(
    Loads, TabulatorLoadTest,
    ::testing::Values(LoadCase{"ANewBlock", "1", 0, false, Shown, 1, true, true},
                      LoadCase{"NoStart", "1", BLOCK_FLAG_NO_START, false, Shown, 0, true, true},
                      LoadCase{"NothingToRecalculate", "1", 0, true, Shown, 0, true, true},
                      // Type 0 leaves the block's own text as it is.
                      LoadCase{"NoAppearanceType", "1", 0, false, ShownWithoutType, 1, false, false},
                      LoadCase{"AToolWithoutTheAppearance", "0", 0, false, Shown, 1, false, false}),
    [](const ::testing::TestParamInfo<LoadCase>& c) { return std::string(c.param.name); });

TEST_F(TabulatorEventsTest, CodesWithoutAHandlerAnswerNoneAndChangeNothing) {
    host::HostBlock& tab = Tabulator("tab");
    SetVariable<double>(tab, "Arg_max", 0.0);
    SetVariable<uint8_t>(tab, "Permissions_changed", 1);
    // Calculating changes the block's variables, so it precedes the snapshots below.
    Send(tab, BLOCK_EVENT_CALCULATE);
    const std::size_t size = tab.description.AreaSize();
    // A copy of the bytes, because tab.area is the live storage that the events could alter.
    const std::vector<unsigned char> area(tab.area.get(), tab.area.get() + size);
    const uint32_t flags = tab.record.flags;
    const std::string saved = host::SaveBlockText(tab);
    for (const uint32_t event : {3u, 6u, 19u, 24u, 99u, 150u, 152u, 0xFFFFFFFFu}) {
        // Cleared for each code, so a logged call belongs to that code and not to the calculation
        // or the save before the loop.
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
