// Which diagrams the reader takes and which it refuses, at the edges of its rules: one link per
// input, links between equal types, whole 32-bit system integers, rectangular matrices, events in
// the order written, and messages that show at most about 48 bytes of a name.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "blockhost/Diagram.h"
#include "tests/ScratchFolder.h"
#include "tests/unit/diagram/FileErrorOf.h"

namespace {

namespace fs = std::filesystem;

// Probes a and b (Start S and Numerator D in; Ready S, Quotient D and Table MD out), a recorder r
// (WarmUp is an I state), a table calculator t (Permissions ML in) and a column mean m (X MD in),
// on lines 2 to 16.
constexpr char Blocks[] = R"([[blocks]]
name = "a"
plugin = "probenewer"
[[blocks]]
name = "b"
plugin = "probenewer"
[[blocks]]
name = "r"
plugin = "recorderb"
[[blocks]]
name = "t"
plugin = "tabulator9"
[[blocks]]
name = "m"
plugin = "columnmeana"
)";

class DiagramRules : public ScratchFolderTest {
protected:
    // steps = 3 and the blocks, then `rest` from line 17 on.
    std::string Read(const std::string& rest) {
        return FileErrorOf([&] {
            diagram =
                blockhost::ReadDiagram(Write("d.toml", "steps = 3\n" + std::string(Blocks) + rest), KIV_PLUGIN_DIR);
        });
    }
    blockhost::Diagram diagram;
};

TEST_F(DiagramRules, EveryInputTakesItsOwnLink) {
    // The same variable of two blocks, and two inputs fed by one output.
    ASSERT_EQ(Read("[[links]]\nfrom = \"a.Quotient\"\nto = \"a.Numerator\"\n"
                   "[[links]]\nfrom = \"a.Quotient\"\nto = \"b.Numerator\"\n"
                   "[[links]]\nfrom = \"b.Ready\"\nto = \"a.Start\"\n"),
              "accepted");
    ASSERT_EQ(diagram.links.size(), 3u);
    EXPECT_EQ(diagram.links[1].to.block, 1);
    EXPECT_EQ(diagram.links[1].to.variable, 2);
}

TEST_F(DiagramRules, TheEdgesOfTheNumbersItTakes) {
    ASSERT_EQ(Read("[system]\n2 = 2147483647\n3 = -2147483648\n"), "accepted");
    EXPECT_EQ(diagram.systemInts.at(2), 2147483647);
    EXPECT_EQ(diagram.systemInts.at(3), -2147483647 - 1);
    // A run of no steps reads its diagram and records nothing.
    EXPECT_EQ(FileErrorOf([&] {
                  diagram =
                      blockhost::ReadDiagram(Write("d.toml", "steps = 0\n" + std::string(Blocks)), KIV_PLUGIN_DIR);
              }),
              "accepted");
    EXPECT_EQ(diagram.steps, 0);
}

TEST_F(DiagramRules, AMistakeNamesItsLine) {
    const std::string cut = std::string(48, 'z') + "...";
    struct Case {
        const char* name;
        std::string rest;
        std::string message;  // after the diagram's name
        std::string csv{};    // in.csv, when the case has one
    };
    const Case cases[] = {
        {"a link from a state", "[[links]]\nfrom = \"r.WarmUp\"\nto = \"a.Numerator\"\n",
         ":18: r.WarmUp is a state, not an output: a link starts at an output"},
        {"a link between scalars of different types", "[[links]]\nfrom = \"a.Ready\"\nto = \"b.Numerator\"\n",
         ":19: cannot link a.Ready (type S) to b.Numerator (type D): the types differ"},
        {"a link between matrices of different elements", "[[links]]\nfrom = \"a.Table\"\nto = \"t.Permissions\"\n",
         ":19: cannot link a.Table (type MD) to t.Permissions (type ML): the types differ"},
        {"a logical matrix element that is no byte",
         "[[blocks]]\nname = \"u\"\nplugin = \"tabulator9\"\n[blocks.init]\nPermissions = [[1, 256]]\n",
         ":21: u.Permissions: 256 is out of range for type L (0 to 255)"},
        {"a row longer than the first", "[blocks.init]\nX = [[1.0], [2.0, 3.0]]\n",
         ":18: m.X: every row needs 1 values"},
        {"a system key that is not only a number", "[system]\n2x = 1\n",
         ":18: system integer key \"2x\" must be a whole number"},
        {"a system integer below 32 bits", "[system]\n2 = -2147483649\n",
         ":18: system integer 2 must be a 32-bit whole number"},
        {"a long block name of an event is cut",
         "[[events]]\nstep = 1\nblock = \"" + std::string(300, 'z') + "\"\nevent = \"DRAW\"\n",
         ":19: no block named " + cut},
        {"a long event name is cut", "[[events]]\nstep = 1\nblock = \"a\"\nevent = \"" + std::string(300, 'z') + "\"\n",
         ":20: unknown event " + cut + "; known: SEND_FUNCTION, "},
        {"a long initial variable name is cut", "[blocks.init]\n" + std::string(300, 'z') + " = 1\n",
         ":18: block m (columnmeana) has no variable " + cut},
        {"a long unknown key is cut", std::string(300, 'z') + " = 1\n", ":17: unknown key \"" + cut + "\" in a block"},
        {"a series column that is a state", "[inputs]\nfile = \"in.csv\"\n", "in.csv:1: r.WarmUp is not an input",
         "step,r.WarmUp\n"},
        {"a logical matrix file holding a fraction", "[inputs]\nfile = \"in.csv\"\n",
         "half.csv:1: \"0.5\" is not an integer", "step,t.Permissions\n1,half.csv\n"},
        {"a file read for doubles is read again for a logical matrix", "[inputs]\nfile = \"in.csv\"\n",
         "half.csv:1: \"0.5\" is not an integer", "step,m.X,t.Permissions\n1,half.csv,\n2,,half.csv\n"},
    };
    Write("half.csv", "0.5\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(folder_ / "in.csv");
        if (!c.csv.empty()) Write("in.csv", c.csv);
        const std::string shown = (folder_ / (c.csv.empty() ? "d.toml" : "")).string();
        const std::string message = Read(c.rest);
        EXPECT_EQ(message.substr(0, shown.size() + c.message.size()), shown + c.message) << message;
    }
}

// Events of one step are sent in the order written, however many there are and whichever steps
// are written between them.
TEST_F(DiagramRules, EventsOfAStepKeepTheirWrittenOrder) {
    const std::vector<std::pair<std::string, uint32_t>>& names = blockhost::DiagramEventNames();
    std::string events;
    std::vector<std::tuple<int64_t, int, uint32_t>> written;
    for (int i = 0; i < 60; ++i) {
        const int64_t step = 3 - (i * 7) % 3;
        const int block = (i / 3) % 5;
        const auto& [name, code] = names[static_cast<std::size_t>(i * 5) % names.size()];
        events += "[[events]]\nstep = " + std::to_string(step) + "\nblock = \"" + "abrtm"[block] + "\"\nevent = \"" +
                  name + "\"\n";
        written.emplace_back(step, block, code);
    }
    ASSERT_EQ(Read(events), "accepted");
    std::vector<std::tuple<int64_t, int, uint32_t>> expected;
    for (int64_t step = 1; step <= 3; ++step)
        for (const auto& event : written)
            if (std::get<0>(event) == step) expected.push_back(event);
    std::vector<std::tuple<int64_t, int, uint32_t>> read;
    for (const blockhost::DiagramEvent& event : diagram.events) read.emplace_back(event.step, event.block, event.event);
    EXPECT_EQ(read, expected);
}

}  // namespace
