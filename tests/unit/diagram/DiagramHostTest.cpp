// How a diagram says how the host behaves in its run ([host]), and that this holds for the run only.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "abi/CrossBlockFunctions.h"
#include "abi/HostServices.h"
#include "blockhost/Diagram.h"
#include "blockhost/RunHostSettings.h"
#include "host/ServicesCalc.h"
#include "platform/TickCount.h"
#include "tests/HostFixture.h"
#include "tests/ScratchFolder.h"
#include "tests/unit/diagram/FileErrorOf.h"

namespace {

class DiagramHost : public HostScratchTest {
protected:
    // The [host] text goes on line 2, after steps and before the one block.
    std::string Read(const std::string& host) {
        return FileErrorOf([&] {
            diagram = blockhost::ReadDiagram(
                Write("d.toml", "steps = 1\n" + host + "\n[[blocks]]\nname = \"a\"\nplugin = \"probenewer\"\n"),
                KIV_PLUGIN_DIR);
        });
    }
    // Holds the last diagram that was accepted; a refused text does not change it.
    blockhost::Diagram diagram;
};

TEST_F(DiagramHost, WithoutTheTableTheHostBehavesAsItAlwaysDoes) {
    ASSERT_EQ(Read(""), "accepted");
    EXPECT_TRUE(diagram.host.transferCounter);
    EXPECT_FALSE(diagram.host.clock.has_value());
    EXPECT_FALSE(diagram.host.loadedFromFile);
    EXPECT_TRUE(diagram.host.calcNeverStarted);
}

// Every value differs from its default, so a setting that was read but not stored would show. The
// start is the largest 32-bit number, and a per_call of 0 is accepted: it makes a clock that
// stands still.
TEST_F(DiagramHost, ReadsEverySetting) {
    ASSERT_EQ(Read("[host]\ntransfer_counter = false\nclock = { start = 4294967295, per_call = 0 }\n"
                   "loaded_from_file = true\ncalc_never_started = false\n"),
              "accepted");
    EXPECT_FALSE(diagram.host.transferCounter);
    ASSERT_TRUE(diagram.host.clock.has_value());
    EXPECT_EQ(diagram.host.clock->start, 4294967295u);
    EXPECT_EQ(diagram.host.clock->perCall, 0u);
    EXPECT_TRUE(diagram.host.loadedFromFile);
    EXPECT_FALSE(diagram.host.calcNeverStarted);
}

TEST_F(DiagramHost, AMistakeNamesItsLine) {
    struct Case {
        const char* host;
        const char* message;
    };
    const Case cases[] = {
        {"host = true", "d.toml:2: host must be a table"},
        {"[host]\ntransfer_counters = false", "d.toml:3: unknown key \"transfer_counters\" in [host]"},
        {"[host]\ntransfer_counter = 0", "d.toml:3: transfer_counter must be true or false"},
        {"[host]\ntransfer_counter = true\nloaded_from_file = \"yes\"", "d.toml:4: loaded_from_file must be true"},
        {"[host]\ncalc_never_started = 1", "d.toml:3: calc_never_started must be true or false"},
        {"[host]\nclock = 500", "d.toml:3: clock must be { start = MS, per_call = MS }"},
        {"[host]\nclock = { start = 0 }", "d.toml:3: clock must be { start = MS, per_call = MS }: per_call is missing"},
        {"[host]\nclock = { start = 0, per_call = 1, speed = 2 }", "d.toml:3: unknown key \"speed\" in the clock"},
        {"[host]\nclock = { start = -1, per_call = 1 }",
         "d.toml:3: the clock's start must be a whole number of milliseconds, 0 to 4294967295"},
        {"[host]\nclock = { start = 0, per_call = 4294967296 }", "d.toml:3: the clock's per_call must be"},
        {"[host]\nclock = { start = 0, per_call = 1.5 }", "d.toml:3: the clock's per_call must be"},
        {"[host]\n\n\nclock = { start = \"now\", per_call = 1 }", "d.toml:5: the clock's start must be"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        const std::string shown = Read(c.host);
        // A part of the message is enough, because the file's folder comes before it and some
        // cases give just the start of a longer text.
        EXPECT_NE(shown.find(c.message), std::string::npos) << shown;
    }
}

class RunHostSettingsTest : public HostFixture {};

TEST_F(RunHostSettingsTest, HoldWhileTheRunLastsAndAreUndoneAfterIt) {
    // A reference to the host's own state, not a copy, so the checks below see what the settings
    // and kivStopCalc change in it.
    host::CalcState& calc = host::HostCalcState();
    calc.stopRequested = true;  // as an earlier run may leave it
    blockhost::DiagramHost settings;
    settings.transferCounter = false;
    // The start lies 296 below the 32-bit wrap and one call adds far more than that, so the second
    // reading has to wrap.
    settings.clock = blockhost::DiagramClock{4294967000u, 1000000u};
    settings.calcNeverStarted = false;
    {
        // The settings hold for the life of this object and are undone by its destructor at the
        // closing brace. It needs a name: an unnamed temporary would be gone before the first
        // check.
        const blockhost::RunHostSettings run(settings);
        // Only the transfer counter is withheld; another shared integer is still given.
        EXPECT_EQ(kivRegisterGlobalIntVar(TransferIdCounterName), nullptr);
        EXPECT_NE(kivRegisterGlobalIntVar("test.AnotherInteger"), nullptr);
        // The clock starts where the diagram says and moves only when it is read, wrapping at 32 bits.
        EXPECT_EQ(platform::GetTickCount(), 4294967000u);
        // The first reading gave the start and then moved the clock: 4294967000 + 1000000 -
        // 4294967296 = 999704.
        EXPECT_EQ(platform::GetTickCount(), 999704u);
        EXPECT_EQ(kivCalcProcessNeverStarted(), 0);
        EXPECT_FALSE(calc.stopRequested) << "a stop request belongs to the run that made it";
        // A stop asked for inside the run, so that the check after the block can see that it does
        // not outlive the run.
        kivStopCalc();
        EXPECT_TRUE(calc.stopRequested);
        EXPECT_EQ(calc.stopBlock, 0) << "asked outside any block's event";
    }
    EXPECT_NE(kivRegisterGlobalIntVar(TransferIdCounterName), nullptr);
    const uint32_t first = platform::GetTickCount();
    // Two readings of the real clock lie close together, while the diagram's clock would put
    // 1000000 between them. The unsigned difference stays right even if the real clock wraps
    // between the readings.
    EXPECT_LT(platform::GetTickCount() - first, 1000u) << "the real clock again";
    EXPECT_EQ(kivCalcProcessNeverStarted(), 1);
    // The flag was true before the run as well, so the end of a run clears it and does not put the
    // earlier value back.
    EXPECT_FALSE(calc.stopRequested);
}

}  // namespace
