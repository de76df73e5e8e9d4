// What ReadDiagram makes of a diagram file, and which paths a diagram may name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "blockhost/Diagram.h"
#include "framework/BlockVariables.h"
#include "host/PathGuard.h"
#include "tests/ScratchFolder.h"
#include "tests/unit/diagram/SeriesRows.h"

namespace {

namespace fs = std::filesystem;

class DiagramFolder : public ScratchFolderTest {};

TEST_F(DiagramFolder, ReadsBlocksLinksInitialValuesInputsAndRecords) {
    Write("series/in.csv", "step, a.Numerator ,b-2.Start\r\n2,0.5,1\r\n\r\n4,-inf,0\r\n");
    const blockhost::Diagram d = blockhost::ReadDiagram(Write("d.toml", R"(steps = 4
[[blocks]]
name = "a"
plugin = "probenewer"
[blocks.init]
Start = 1
Table = [[1, 2], [3, 4.5], [5, 6]]
[[blocks]]
name = "b-2"
plugin = "probeolder"
[blocks.init]
Numerator = 3
[[links]]
from = "a.Quotient"
to = "b-2.Numerator"
[[links]]
from = "a.Ready"
to = "a.Start"
[inputs]
file = "series/../series/in.csv"
[record]
scalars = ["b-2.Quotient"]
matrices = ["a.Table"]
)"),
                                                        KIV_PLUGIN_DIR);
    ASSERT_EQ(d.blocks.size(), 2u);
    EXPECT_EQ(d.steps, 4);
    EXPECT_EQ(d.blocks[1].name, "b-2");
    EXPECT_EQ(d.blocks[1].library, fs::path(KIV_PLUGIN_DIR) / "probeolder.so");
    EXPECT_EQ(d.blocks[1].line, 8);
    EXPECT_EQ(d.blocks[0].description.Signature(), "{SSDDMD}");

    ASSERT_EQ(d.blocks[0].init.size(), 2u);
    EXPECT_EQ(d.blocks[0].init[0].scalar.width, 1);
    EXPECT_EQ(d.blocks[0].init[0].scalar.bytes[0], 1);
    EXPECT_EQ(d.blocks[0].init[1].matrix.rows, 3);
    EXPECT_EQ(d.blocks[0].init[1].matrix.cols, 2);
    EXPECT_EQ(d.blocks[0].init[1].matrix.elements, (std::vector<double>{1, 2, 3, 4.5, 5, 6}));
    EXPECT_EQ(LoadValue<double>(d.blocks[1].init[0].scalar.bytes), 3.0);  // an integer given to a double

    // A link may feed the block it starts from; one output may feed several inputs.
    ASSERT_EQ(d.links.size(), 2u);
    EXPECT_EQ(d.links[0].from.block, 0);
    EXPECT_EQ(d.links[0].to.block, 1);
    EXPECT_EQ(d.links[0].to.variable, 2);
    EXPECT_EQ(d.links[1].to.block, 0);
    EXPECT_EQ(d.links[1].to.variable, 0);

    EXPECT_EQ(d.inputs.file, fs::canonical(folder_ / "series" / "in.csv"));
    ASSERT_EQ(d.inputs.columns.size(), 2u);
    EXPECT_EQ(d.inputs.columns[0].text, "a.Numerator");
    const std::vector<blockhost::InputRow> rows = SeriesRows(d);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].step, 4);
    EXPECT_EQ(blockhost::FormatScalar('D', rows[1].values[0].scalar.bytes), "-inf");
    EXPECT_EQ(rows[0].values[1].scalar.width, 1);

    ASSERT_EQ(d.scalars.size(), 1u);
    EXPECT_EQ(d.scalars[0].text, "b-2.Quotient");
    EXPECT_EQ(d.Variable(d.matrices[0]).type, "MD");
}

TEST_F(DiagramFolder, PathsStayInsideTheDiagramsFolder) {
    Write("d/in.csv", "");
    Write("d/sub/deep.csv", "");
    Write("outside.csv", "");
    fs::create_symlink(folder_ / "outside.csv", folder_ / "d" / "out-link.csv");
    fs::create_symlink(folder_ / "d" / "in.csv", folder_ / "d" / "sub" / "in-link.csv");
    fs::create_symlink("../d/in.csv", folder_ / "d" / "relative-link.csv");
    struct Case {
        const char* path;
        const char* problem;  // empty: accepted
    };
    const Case cases[] = {
        {"in.csv", ""},
        {"./sub/deep.csv", ""},
        {"sub/../in.csv", ""},
        {"sub/in-link.csv", ""},    // a link that stays inside
        {"relative-link.csv", ""},  // leaves and comes back in
        {"../outside.csv", "leaves the diagram's folder"},
        {"sub/../../outside.csv", "leaves the diagram's folder"},
        {"out-link.csv", "through a symbolic link"},
        {"/etc/hostname", "is absolute"},
        {"", "empty"},
        {"sub", "is not a file"},
        {"missing.csv", "No such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        if (*c.problem == '\0') {
            const fs::path resolved = host::ResolveInside(folder_ / "d", c.path);
            EXPECT_EQ(resolved.lexically_relative(fs::canonical(folder_ / "d")).begin()->string().substr(0, 2) == "..",
                      false);
            continue;
        }
        try {
            host::ResolveInside(folder_ / "d", c.path);
            ADD_FAILURE() << "accepted";
        } catch (const host::HostError& e) {
            EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << e.what();
        }
    }
}

// Input series as spreadsheets and simulation tools write them: every case feeds a.Numerator (D)
// and a.Start (S) of a probe over four steps.
TEST_F(DiagramFolder, InputSeriesReadTheCsvThatToolsWrite) {
    struct Case {
        const char* name;
        std::string csv;
        const char* rows;     // "STEP:NUMERATOR,START;..." when accepted
        const char* problem;  // "in.csv:LINE: ..." when refused
    };
    const Case cases[] = {
        {"byte order mark, CR LF", "\xEF\xBB\xBFstep,a.Numerator,a.Start\r\n1,2,1\r\n", "1:2,1", nullptr},
        {"quoted header and values", "\"step\",\"a.Numerator\",\"a.Start\"\n\"1\", \" 2.5 \" ,1\n", "1:2.5,1", nullptr},
        {"CR line ends, no last one", "step,a.Numerator,a.Start\r2,3,0\r\r4,-1,1", "2:3,0;4:-1,1", nullptr},
        {"blank lines and spaces", "\n step , a.Numerator ,a.Start\n\n \t\n1,2,0\n\n", "1:2,0", nullptr},
        {"a comma inside quotes stays in the value", "step,a.Numerator,a.Start\n1,\"2,5\",0\n", nullptr,
         "in.csv:2: a.Numerator: \"2,5\" is not a number"},
        {"CR lines are counted", "step,a.Numerator,a.Start\r1,2,0\r\r3,x,0\r", nullptr,
         "in.csv:4: a.Numerator: \"x\" is not a number"},
        {"a quoted line end is counted", "\"step\r\n\",a.Numerator,a.Start\n1,2,0\n", nullptr,
         "in.csv:1: the first column of an input series must be \"step\""},
        {"a record starts where its first line does", "step,a.Numerator,a.Start\n1,2,\"0\n\"\n2,x,0\n", nullptr,
         "in.csv:2: a.Start: \"0\\x0A\" is not an integer"},
        {"a line end inside quotes is counted", "step,a.Numerator,a.Start\n1,2,\"0\r\"\n3,x,0\n", nullptr,
         "in.csv:4: a.Numerator: \"x\" is not a number"},
        {"unclosed quote", "step,a.Numerator,a.Start\n1,\"2,0\n3,4,5\n", nullptr,
         "in.csv:2: a quoted value has no closing quote"},
        {"text after a quote", "step,\"a.Numerator\"x,a.Start\n", nullptr,
         "in.csv:1: text after a quoted value; quote the whole value"},
    };
    const fs::path diagram = Write("d.toml", R"(steps = 4
[[blocks]]
name = "a"
plugin = "probenewer"
[inputs]
file = "in.csv"
)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write("in.csv", c.csv);
        try {
            const blockhost::Diagram d = blockhost::ReadDiagram(diagram, KIV_PLUGIN_DIR);
            ASSERT_NE(c.rows, nullptr) << "accepted";
            ASSERT_EQ(d.inputs.columns.size(), 2u);
            EXPECT_EQ(d.inputs.columns[0].text, "a.Numerator");
            std::string rows;
            for (const blockhost::InputRow& row : SeriesRows(d))
                rows += (rows.empty() ? "" : ";") + std::to_string(row.step) + ":" +
                        blockhost::FormatScalar('D', row.values[0].scalar.bytes) + "," +
                        blockhost::FormatScalar('S', row.values[1].scalar.bytes);
            EXPECT_EQ(rows, c.rows);
        } catch (const host::FileError& e) {
            ASSERT_NE(c.problem, nullptr) << e.what();
            EXPECT_EQ(std::string(e.what()), (folder_ / c.problem).string());
        }
    }
}

}  // namespace
