// What ReadDiagram makes of a diagram file, and which paths a diagram may name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "blockhost/Diagram.h"
#include "framework/BlockVariables.h"
#include "host/PathGuard.h"
#include "tests/ScratchFolder.h"
#include "tests/unit/diagram/FileErrorOf.h"
#include "tests/unit/diagram/SeriesRows.h"

namespace {

namespace fs = std::filesystem;

// These tests read files and resolve paths; they make no block, so a folder of their own is all
// they need.
class DiagramFolder : public ScratchFolderTest {};

TEST_F(DiagramFolder, ReadsBlocksLinksInitialValuesInputsAndRecords) {
    // The series has spaces around a column name, CR LF line ends and a blank line, and gives rows
    // for steps 2 and 4 of the four. The diagram below names it by a path that leaves the series
    // folder and comes back.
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
    // The description comes from the plug-in's own file, not from the diagram. The signature has
    // one letter for a scalar and MD for the matrix, so the variables are S, S, D, D and MD, with
    // indexes 0 to 4.
    EXPECT_EQ(d.blocks[0].description.Signature(), "{SSDDMD}");

    ASSERT_EQ(d.blocks[0].init.size(), 2u);
    // Start is of type S, so its value 1 is held in a single byte.
    EXPECT_EQ(d.blocks[0].init[0].scalar.width, 1);
    EXPECT_EQ(d.blocks[0].init[0].scalar.bytes[0], 1);
    EXPECT_EQ(d.blocks[0].init[1].matrix.rows, 3);
    EXPECT_EQ(d.blocks[0].init[1].matrix.cols, 2);
    // The elements lie row after row: three rows of two columns, with whole numbers turned into
    // doubles.
    EXPECT_EQ(d.blocks[0].init[1].matrix.elements, (std::vector<double>{1, 2, 3, 4.5, 5, 6}));
    EXPECT_EQ(LoadValue<double>(d.blocks[1].init[0].scalar.bytes), 3.0);  // an integer given to a double

    // A link may feed the block it starts from; one output may feed several inputs.
    ASSERT_EQ(d.links.size(), 2u);
    EXPECT_EQ(d.links[0].from.block, 0);
    EXPECT_EQ(d.links[0].to.block, 1);
    // Variables are named by their index in the signature: Numerator is the first D, at 2, and
    // Start the first S, at 0.
    EXPECT_EQ(d.links[0].to.variable, 2);
    EXPECT_EQ(d.links[1].to.block, 0);
    EXPECT_EQ(d.links[1].to.variable, 0);

    // The stored path is the resolved one, without the "series/.." of the diagram's text.
    EXPECT_EQ(d.inputs.file, fs::canonical(folder_ / "series" / "in.csv"));
    ASSERT_EQ(d.inputs.columns.size(), 2u);
    EXPECT_EQ(d.inputs.columns[0].text, "a.Numerator");
    const std::vector<blockhost::InputRow> rows = SeriesRows(d);
    ASSERT_EQ(rows.size(), 2u);
    // The blank line gives no row, and step 3 has none either, so the second row is the one for
    // step 4.
    EXPECT_EQ(rows[1].step, 4);
    EXPECT_EQ(blockhost::FormatScalar('D', rows[1].values[0].scalar.bytes), "-inf");
    // The values follow the order of the columns, so the second is b-2.Start, again one byte wide.
    // Its type comes from block b-2, not from the first column's block.
    EXPECT_EQ(rows[0].values[1].scalar.width, 1);

    ASSERT_EQ(d.scalars.size(), 1u);
    EXPECT_EQ(d.scalars[0].text, "b-2.Quotient");
    EXPECT_EQ(d.Variable(d.matrices[0]).type, "MD");
}

TEST_F(DiagramFolder, PathsStayInsideTheDiagramsFolder) {
    Write("d/in.csv", "");
    Write("d/sub/deep.csv", "");
    Write("outside.csv", "");
    // One link leads out of the folder, one leads to a file within it, and the relative one climbs
    // out and comes back. What counts is where a link ends, not the way it takes.
    fs::create_symlink(folder_ / "outside.csv", folder_ / "d" / "out-link.csv");
    fs::create_symlink(folder_ / "d" / "in.csv", folder_ / "d" / "sub" / "in-link.csv");
    fs::create_symlink("../d/in.csv", folder_ / "d" / "relative-link.csv");
    // Names the host would read otherwise lie there too: a name means what it means to the host.
    Write("d/..\\outside.csv", "");
    // On this file system a backslash is an ordinary character, so this is a file in d itself and
    // not one in sub. A resolver that took names literally would find it and accept "sub\\in.csv",
    // which must fail because sub holds no in.csv.
    Write("d/sub\\in.csv", "");
    struct Case {
        const char* path;
        const char* problem;    // empty: accepted
        const char* file = "";  // what it names, when accepted, in d; empty: the path itself
    };
    // Each rule is tried with both separators where it can be. A refusal caused by a backslash
    // says so, since to the reader of the diagram such a name may look like a plain file name.
    const Case cases[] = {
        {"in.csv", ""},
        {"./sub/deep.csv", ""},
        {"sub/../in.csv", "", "in.csv"},
        {"sub/in-link.csv", "", "in.csv"},    // a link that stays inside
        {"relative-link.csv", "", "in.csv"},  // leaves and comes back in
        {"sub\\deep.csv", "", "sub/deep.csv"},
        {".\\sub\\..\\in.csv", "", "in.csv"},
        {"../outside.csv", "leaves the diagram's folder"},
        {"sub/../../outside.csv", "leaves the diagram's folder"},
        {"..\\outside.csv", "leaves the diagram's folder (a backslash separates folders)"},
        {"sub\\..\\..\\outside.csv", "leaves the diagram's folder (a backslash"},
        {"sub\\in.csv", "No such file"},  // sub/in.csv, not the file of that name
        {"out-link.csv", "through a symbolic link"},
        {"/etc/hostname", "is absolute"},
        {"\\etc\\hostname", "is absolute (a backslash separates folders)"},
        {"$DLL$\\in.csv", "names a folder of the host"},
        {"", "empty"},
        {"sub", "is not a file"},
        {"missing.csv", "No such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        if (*c.problem == '\0') {
            const fs::path resolved = host::ResolveInside(folder_ / "d", c.path);
            // Both sides are fully resolved, so a link must come out as the file it leads to:
            // sub/in-link.csv gives in.csv.
            EXPECT_EQ(resolved, fs::canonical(folder_ / "d" / (*c.file != '\0' ? c.file : c.path)));
            continue;
        }
        try {
            host::ResolveInside(folder_ / "d", c.path);
            // Reached when the path was wrongly accepted. This does not throw, so the handler
            // below is not entered and the loop goes on to the next case.
            ADD_FAILURE() << "accepted";
        } catch (const host::HostError& e) {
            EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << e.what();
        }
    }
}

// A block gets its model file as a full path, which the host reads with '\\' as a separator: the
// diagram names it as the host reads names, and one whose full path the host would read as another
// file is refused. Files that blockhost reads itself may lie in such a folder.
TEST_F(DiagramFolder, ModelFilesAreFullPathsThatTheHostOpensAsWritten) {
    // The second folder is a single one whose name holds a backslash. Both get the same files, so
    // the cases differ by the folder's name and not by what lies in it.
    for (const char* dir : {"d", "p\\q"}) {
        Write(std::string(dir) + "/m.mdl", "");
        Write(std::string(dir) + "/sub/m.mdl", "");
        // A file with a backslash in its name, beside the m.mdl that lies in sub: taken literally
        // or as the host reads it, the same text names two different files.
        Write(std::string(dir) + "/sub\\m.mdl", "");
        Write(std::string(dir) + "/in.csv", "step,b.Start\n1,1\n");
        Write(std::string(dir) + "/lang/x/Dll/Z91.bin", "");
        Write(std::string(dir) + "/sub/answers.txt", "probe = 1\n");
    }
    // The link's own name is harmless, but it leads to the file with the backslash in its name.
    // The check must therefore look at the resolved path and not just at the text in the diagram.
    fs::create_symlink("sub\\m.mdl", folder_ / "d" / "link.mdl");
    struct Case {
        const char* dir;
        const char* lines;           // of block b, or after it
        const char* problem;         // empty: accepted
        const char* modelFile = "";  // in dir; empty: none
        int line = 5;                // of the refusal
    };
    const Case cases[] = {
        {"d", "model_file = 'sub\\m.mdl'", "", "sub/m.mdl"},
        {"d", "model_file = 'link.mdl'", "which holds a backslash: the host reads it as a separator and would open "},
        {"p\\q", "model_file = 'm.mdl'", "holds a backslash, which the host reads as a separator: it would open "},
        {"p\\q", "model_file = 'sub\\m.mdl'", "cannot give its blocks model files"},
        {"p\\q", "[inputs]\nfile = 'in.csv'", ""},
        {"d", "[language]\nname = 'x'\nfolder = 'lang\\..\\..'", "must be a folder inside the diagram's folder", "", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        const fs::path file =
            Write(std::string(c.dir) + "/diagram.toml",
                  std::string("steps = 1\n[[blocks]]\nname = \"b\"\nplugin = \"probenewer\"\n") + c.lines + "\n");
        const std::string error = FileErrorOf([&] { blockhost::ReadDiagram(file, KIV_PLUGIN_DIR); });
        if (*c.problem != '\0') {
            EXPECT_NE(error.find(c.problem), std::string::npos) << error;
            // The colons around the number keep 5 from matching as part of a longer number.
            EXPECT_NE(error.find(":" + std::to_string(c.line) + ": "), std::string::npos) << error;
            continue;
        }
        ASSERT_EQ(error, "accepted");
        // The first reading gave the error text and dropped its diagram, so an accepted file is
        // read once more for its contents.
        const blockhost::Diagram d = blockhost::ReadDiagram(file, KIV_PLUGIN_DIR);
        // Without a model file the block's path must be empty, as in the case that names just an
        // input series.
        const fs::path model = *c.modelFile != '\0' ? fs::canonical(folder_ / c.dir / c.modelFile) : fs::path();
        EXPECT_EQ(d.blocks[0].modelFile, model);
    }
    // The other names a diagram gives are read the same way.
    const blockhost::Diagram d = blockhost::ReadDiagram(
        Write("d/names.toml",
              "steps = 1\n[language]\nname = 'x'\nfolder = 'lang\\x\\..'\n[tool]\n"
              "script = 'sub\\answers.txt'\n[[blocks]]\nname = \"b\"\nplugin = \"probenewer\"\n"),
        KIV_PLUGIN_DIR);
    // The folder's text 'lang\\x\\..' goes down into x and back up, so it means lang. Single
    // quotes in TOML keep the backslashes as they are.
    EXPECT_EQ(d.language.folder, fs::canonical(folder_ / "d" / "lang"));
    EXPECT_EQ(d.toolScriptFile, fs::canonical(folder_ / "d" / "sub" / "answers.txt"));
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
    // The diagram stays the same for all cases; the loop rewrites the series beside it before each
    // reading.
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
        // Reading the diagram and collecting its rows share one try, so a FileError from either is
        // held against the case's message.
        try {
            const blockhost::Diagram d = blockhost::ReadDiagram(diagram, KIV_PLUGIN_DIR);
            // A case to be refused has no rows and fails here as soon as ReadDiagram returns. A
            // bad value in a late row must therefore be found while the diagram is read, not when
            // its step is reached.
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
            // A case to be accepted has no message, so an unexpected refusal stops here and shows
            // its text before the null pointer could be joined to a path.
            ASSERT_NE(c.problem, nullptr) << e.what();
            // The whole message is compared. Joining the folder to "in.csv:2: ..." gives the full
            // path of the series followed by the line and the problem, so the error must name the
            // series and not the diagram.
            EXPECT_EQ(std::string(e.what()), (folder_ / c.problem).string());
        }
    }
}

}  // namespace
