// The events a diagram sends to its blocks before a step.
#include <gtest/gtest.h>

#include <string>

#include "abi/BlockAbi.h"
#include "blockhost/Diagram.h"
#include "tests/HostFixture.h"
#include "tests/ScratchFolder.h"
#include "tests/unit/diagram/FileErrorOf.h"

namespace {

class DiagramEvents : public HostScratchTest {
protected:
    std::string Read(const std::string& events) {
        return FileErrorOf([&] {
            diagram = blockhost::ReadDiagram(Write("d.toml",
                                                   "steps = 3\n[[blocks]]\nname = \"a\"\nplugin = "
                                                   "\"probenewer\"\n[[blocks]]\nname = \"b\"\nplugin = "
                                                   "\"probenewer\"\n" +
                                                       events),
                                             KIV_PLUGIN_DIR);
        });
    }
    // Assigned when a read succeeds; a refused read leaves the value from before, so a test looks
    // at it after "accepted".
    blockhost::Diagram diagram;
};

// The file gives steps 3, 1, 1 and the list must hold 1, 1, 3. The two events of step 1 keep their
// written order, b before a, although a is the first block.
TEST_F(DiagramEvents, AreKeptInStepOrderAndThenAsWritten) {
    ASSERT_EQ(Read("[[events]]\nstep = 3\nblock = \"a\"\nevent = \"CALC_RESET\"\n"
                   "[[events]]\nstep = 1\nblock = \"b\"\nevent = \"SEND_FUNCTION\"\n"
                   "[[events]]\nstep = 1\nblock = \"a\"\nevent = \"SCAN_LINKS\"\n"),
              "accepted");
    ASSERT_EQ(diagram.events.size(), 3u);
    // Blocks are named by their index in the file, from 0, so 1 is b.
    EXPECT_EQ(diagram.events[0].block, 1);
    EXPECT_EQ(diagram.events[0].event, static_cast<uint32_t>(BLOCK_EVENT_SEND_FUNCTION));
    EXPECT_EQ(diagram.events[1].event, static_cast<uint32_t>(BLOCK_EVENT_SCAN_LINKS));
    EXPECT_EQ(diagram.events[2].step, 3);
    // Sorting moves the event of step 3 to the end, but it keeps the line of its [[events]]
    // header.
    EXPECT_EQ(diagram.events[2].line, 8);
}

TEST_F(DiagramEvents, AMistakeNamesItsLine) {
    struct Case {
        const char* events;
        const char* message;
    };
    const Case cases[] = {
        {"[[events]]\nstep = 0\nblock = \"a\"\nevent = \"SEND_FUNCTION\"\n", "d.toml:9: an event needs step = N"},
        {"[[events]]\nstep = 4\nblock = \"a\"\nevent = \"SEND_FUNCTION\"\n",
         "d.toml:9: an event's step 4 comes after the last step (3)"},
        {"[[events]]\nstep = 1\nblock = \"z\"\nevent = \"SEND_FUNCTION\"\n", "d.toml:10: no block named z"},
        {"[[events]]\nstep = 1\nblock = \"a\"\nevent = \"CALCULATE\"\n", "d.toml:11: unknown event CALCULATE"},
        {"[[events]]\nstep = 1\nblock = \"a\"\nevent = \"SEND_FUNCTION\"\nextra = 1\n", "d.toml:12: unknown key"},
        {"[events]\nstep = 1\n", "d.toml:8: events must be written as [[events]] tables"},
    };
    for (const Case& c : cases) EXPECT_NE(Read(c.events).find(c.message), std::string::npos) << Read(c.events);
}

}  // namespace
