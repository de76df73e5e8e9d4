// Input series: empty cells keep a value, matrix cells name CSV files, and what the messages show
// of a bad cell or a bad diagram file.
#include <gtest/gtest.h>

#include <filesystem>

#include "blockhost/InputSeries.h"
#include "framework/BlockVariables.h"
#include "host/Host.h"
#include "tests/HostFixture.h"
#include "tests/ScratchFolder.h"
#include "tests/unit/diagram/FileErrorOf.h"
#include "tests/unit/diagram/SeriesRows.h"

namespace {

namespace fs = std::filesystem;

// Both helpers write in.csv and d.toml afresh into the scratch folder, so one test can read
// several diagrams in turn; each call replaces the files of the call before.
class InputSeriesTest : public HostScratchTest {
protected:
    // A probe "a" (inputs Start S and Numerator D, output Table MD) and a column mean "b" (input
    // X MD), fed by in.csv over 4 steps.
    blockhost::Diagram ReadWithSeries(const std::string& csv, const std::string& extra = "") {
        // The series goes to disk first because ReadDiagram reads it, and the matrix files its
        // cells name, in the same call. Matrix files must therefore be written before this helper
        // is called.
        Write("in.csv", csv);
        return blockhost::ReadDiagram(
            Write("d.toml", "steps = 4\n[[blocks]]\nname = \"a\"\nplugin = \"probenewer\"\n" + extra +
                                "[[blocks]]\nname = \"b\"\nplugin = \"columnmeana\"\n" +
                                "[inputs]\nfile = \"in.csv\"\n"),
            KIV_PLUGIN_DIR);
    }
    // The diagram is dropped: only the message counts, and a series that reads without an error
    // gives "accepted".
    std::string SeriesError(const std::string& csv) {
        return FileErrorOf([&] { ReadWithSeries(csv); });
    }
};

TEST_F(InputSeriesTest, EmptyCellsKeepTheValueAndMatrixCellsNameFiles) {
    // Three kinds of matrix file: one with elements, one of zero bytes (no data at all), and one
    // with only a shape line, which gives no rows but still 3 columns.
    Write("m/two.csv", "1,2\n3,4\n");
    Write("m/none.csv", "");
    Write("m/empty.csv", "# 0x3\n");
    // Row 2 leaves both cells empty. Row 4 reaches two.csv by a roundabout path, written in CSV
    // quotes, to show that the spelling of a path does not make a second matrix.
    const blockhost::Diagram d =
        ReadWithSeries("step,a.Start,b.X\n1,1,m/two.csv\n2,,\n3,0,m/none.csv\n4,,\"m/../m/two.csv\"\n");
    const blockhost::InputSeries& s = d.inputs;
    const std::vector<blockhost::InputRow> rows = SeriesRows(d);
    ASSERT_EQ(rows.size(), 4u);
    // The width is the number of bytes to write: 1 for a value of type S, and 0 for an empty cell.
    EXPECT_EQ(rows[0].values[0].scalar.width, 1);
    EXPECT_EQ(rows[1].values[0].scalar.width, 0);  // empty: nothing is written
    // A matrix cell holds an index into the series' matrices, and -1 stands for an empty cell.
    // Check for it before indexing.
    EXPECT_EQ(rows[1].values[1].matrix, -1);
    ASSERT_EQ(s.matrices.size(), 2u);  // the same file is read once
    EXPECT_EQ(rows[3].values[1].matrix, rows[0].values[1].matrix);
    const blockhost::MatrixValue& two = s.matrices[static_cast<std::size_t>(rows[0].values[1].matrix)];
    EXPECT_EQ(two.rows, 2);
    EXPECT_EQ(two.cols, 2);
    // The text takes 8 bytes where four doubles would take 32, so the matrix is kept as its file's
    // text.
    EXPECT_EQ(two.text, "1,2\n3,4\n") << "one-digit numbers: the text is smaller than the doubles";
    EXPECT_TRUE(s.matrices[static_cast<std::size_t>(rows[2].values[1].matrix)].noData);

    // A matrix of no rows is not the same as no data: the shape line "# 0x3" leaves noData false
    // and keeps the 3 columns.
    const blockhost::Diagram shaped = ReadWithSeries("step,b.X\n1,m/empty.csv\n");
    EXPECT_FALSE(shaped.inputs.matrices[0].noData);
    EXPECT_EQ(shaped.inputs.matrices[0].rows, 0);
    EXPECT_EQ(shaped.inputs.matrices[0].cols, 3);
}

TEST_F(InputSeriesTest, InitialMatricesMayHaveNoDataOrNoRows) {
    // The series is a bare header with no columns and no rows, so that only the initial value of
    // Table is under test.
    const blockhost::Diagram d = ReadWithSeries("step\n", "[blocks.init]\nTable = \"no data\"\n");
    EXPECT_TRUE(d.blocks[0].init[0].matrix.noData);
    const blockhost::Diagram e = ReadWithSeries("step\n", "[blocks.init]\nTable = { cols = 3 }\n");
    EXPECT_FALSE(e.blocks[0].init[0].matrix.noData);
    EXPECT_EQ(e.blocks[0].init[0].matrix.rows, 0);
    EXPECT_EQ(e.blocks[0].init[0].matrix.cols, 3);
    EXPECT_EQ(FileErrorOf([&] { ReadWithSeries("step\n", "[blocks.init]\nTable = { cols = -1 }\n"); }),
              (folder_ / "d.toml").string() +
                  ":6: a.Table: an empty matrix is written { cols = N }, N a whole number, 0 or more");
}

TEST_F(InputSeriesTest, MessagesShowBadCellsSafely) {
    Write("m/bad.csv", "1,2\n3\n");
    Write("outside.csv", "1\n");
    // A shape line counts only when it gives zero rows, a column count that is not negative, and
    // nothing follows it. Otherwise the line is read as an ordinary cell, and the message says it
    // is not a number.
    Write("m/shape-with-elements.csv", "# 2x3\n");
    Write("m/negative-shape.csv", "# -1x0\n");
    Write("m/shape-then-row.csv", "# 0x3\n1,2,3\n");
    Write("m/word.csv", "1,x\n");
    fs::create_directory(folder_ / "d");
    struct Case {
        const char* name;
        std::string csv;
        std::string message;  // after the folder
    };
    // A fault in a cell is reported at its line of in.csv, a fault inside a matrix file at that
    // file's own line. The two inputs holding NUL pass their length, 23, because a plain literal
    // would end at the NUL. In the first of them 0xFF and NUL are shown as escapes, while the
    // valid UTF-8 pair after them is shown as it is.
    const Case cases[] = {
        {"a number out of range", "step,a.Numerator\n1,1e999\n",
         "in.csv:2: a.Numerator: \"1e999\" is out of range for a double"},
        {"an integer out of range", "step,a.Start\n1,99999999999999999999\n",
         "in.csv:2: a.Start: \"99999999999999999999\" is out of range for type S"},
        {"a long cell is cut", "step,a.Numerator\n1," + std::string(500, '7') + "x\n",
         "in.csv:2: a.Numerator: \"" + std::string(48, '7') + "...\" is not a number"},
        {"NUL and bytes that are not UTF-8", std::string("step,a.Numerator\n1,\xFF\0\xD0\x96\n", 23),
         "in.csv:2: a.Numerator: \"\\xFF\\x00\xD0\x96\" is not a number"},
        {"a long column name is cut", "step,a." + std::string(300, 'Q') + "\n",
         "in.csv:1: block a (probenewer) has no variable " + std::string(48, 'Q') + "..."},
        {"a matrix file that leaves the folder", "step,b.X\n1,../outside.csv\n",
         "in.csv:2: b.X: matrix file \"../outside.csv\" leaves the diagram's folder"},
        {"a matrix file path holding NUL", std::string("step,b.X\n1,m/bad.csv\0x\n", 23),
         "in.csv:2: b.X: matrix file \"m/bad.csv\\x00x\" holds a NUL byte"},
        {"a matrix file that is a folder", "step,b.X\n1,d\n", "in.csv:2: b.X: matrix file \"d\" is not a file"},
        {"a ragged matrix file", "step,b.X\n1,m/bad.csv\n", "m/bad.csv:2: every row needs 2 values"},
        {"a row with a value too few", "step,a.Start,a.Numerator\n1,1\n", "in.csv:2: expected 3 values, found 2"},
        {"a step followed by text", "step,a.Start\n2x,1\n", "in.csv:2: step \"2x\" must be a whole number from 1 to 4"},
        {"a shape line of a matrix with elements", "step,b.X\n1,m/shape-with-elements.csv\n",
         "m/shape-with-elements.csv:1: \"# 2x3\" is not a number"},
        {"a shape line with a negative count", "step,b.X\n1,m/negative-shape.csv\n",
         "m/negative-shape.csv:1: \"# -1x0\" is not a number"},
        {"a shape line followed by a row", "step,b.X\n1,m/shape-then-row.csv\n",
         "m/shape-then-row.csv:1: \"# 0x3\" is not a number"},
        {"a matrix file holding a word", "step,b.X\n1,m/word.csv\n", "m/word.csv:1: \"x\" is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Joining with / puts the folder and a separator before the message, which works because
        // each message starts with a relative file name.
        EXPECT_EQ(SeriesError(c.csv), (folder_ / c.message).string());
    }
}

TEST_F(InputSeriesTest, ADiagramThatIsNoReadableFileSaysWhy) {
    fs::create_directory(folder_ / "folder.toml");
    // The link points to itself, so opening it fails with ELOOP however often it is followed.
    fs::create_symlink("loop.toml", folder_ / "loop.toml");
    struct Case {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"folder.toml", ": is a folder, not a file"},
        {"missing.toml", ": no such file"},
        {"loop.toml", ": cannot read the file: Too many levels of symbolic links"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileErrorOf([&] { blockhost::ReadDiagram(folder_ / c.name, KIV_PLUGIN_DIR); }),
                  (folder_ / c.name).string() + c.message);
    }
    // Root may read a file whatever its permissions, so the refusal can be seen only as another
    // user.
    if (::geteuid() != 0) {
        Write("locked.toml", "steps = 1\n");
        fs::permissions(folder_ / "locked.toml", fs::perms::none);
        EXPECT_EQ(FileErrorOf([&] { blockhost::ReadDiagram(folder_ / "locked.toml", KIV_PLUGIN_DIR); }),
                  (folder_ / "locked.toml").string() + ": cannot read the file: Permission denied");
    }
}

// A row writes its non-empty cells into a live block: scalars byte for byte, matrices through the
// host, an empty cell not at all.
TEST_F(InputSeriesTest, ARowIsAppliedToABlock) {
    host::Host& hostInstance = host::Host::Instance();
    host::PluginLibrary& plugin = hostInstance.LoadPlugin(fs::path(KIV_PLUGIN_DIR) / "probenewer.so");
    host::HostBlock& block = hostInstance.CreateBlock(plugin, "series");
    blockhost::Diagram d;
    // The diagram is built by hand, without files, so that each row and matrix can be chosen
    // directly.
    d.blocks.push_back(
        blockhost::DiagramBlock{"series", "probenewer", {}, plugin.Description(), {}, 1, {}, false, {}, {}});
    // Columns, row values and targets go together by position: 0 is Numerator (variable 2) and 1
    // is Table (variable 4), both of block 0.
    d.inputs.columns = {{0, 2, "series.Numerator"}, {0, 4, "series.Table"}};
    // In order: 1x2 as doubles, 0x3 without elements, no data, and 2x1 kept as text with one
    // number in quotes. The rows below name them by these indexes, 0 to 3.
    d.inputs.matrices = {blockhost::MatrixValue{false, 1, 2, {5, 6}, {}}, blockhost::MatrixValue{false, 0, 3, {}, {}},
                         blockhost::MatrixValue{true, 0, 0, {}, {}},
                         blockhost::MatrixValue{false, 2, 1, {}, "7\n\"8\"\n"}};
    const std::vector<unsigned char*> targets{block.VariableAddress(2), block.VariableAddress(4)};
    // Builds a row of two cells: no numerator gives width 0, and a matrix of -1 leaves Table
    // alone.
    const auto row = [](std::optional<double> numerator, int32_t matrix) {
        blockhost::InputRow r;
        r.values.resize(2);
        if (numerator) StoreValue(r.values[0].scalar.bytes, *numerator);
        r.values[0].scalar.width = numerator ? 8 : 0;
        r.values[1].matrix = matrix;
        return r;
    };
    // Table's variable holds a pointer to its array, null for no data. The pointer is loaded anew
    // on each call, since applying a row may change it.
    const auto shape = [&targets] {
        const auto* matrix = LoadValue<const VarArrayBlock*>(targets[1]);
        return matrix == nullptr ? std::string("no data")
                                 : std::to_string(matrix->rows) + "x" + std::to_string(matrix->cols);
    };

    blockhost::ApplySeriesRow(d, row(2.5, 0), targets);
    EXPECT_EQ(LoadValue<double>(targets[0]), 2.5);
    EXPECT_EQ(shape(), "1x2");
    // Both cells are empty, so the 2.5 and the 1x2 matrix of the row before must still be there.
    blockhost::ApplySeriesRow(d, row(std::nullopt, -1), targets);
    EXPECT_EQ(LoadValue<double>(targets[0]), 2.5);
    EXPECT_EQ(shape(), "1x2");
    blockhost::ApplySeriesRow(d, row(-1, 1), targets);
    EXPECT_EQ(LoadValue<double>(targets[0]), -1);
    EXPECT_EQ(shape(), "0x3");
    blockhost::ApplySeriesRow(d, row(std::nullopt, 2), targets);
    EXPECT_EQ(shape(), "no data");
    // A matrix kept as its file's text is read as it is stored.
    blockhost::ApplySeriesRow(d, row(std::nullopt, 3), targets);
    EXPECT_EQ(shape(), "2x1");
    const auto* stored = LoadValue<const VarArrayBlock*>(targets[1]);
    // The elements start 8 bytes into the stored array, one double each: 7 at offset 8 and 8 at
    // offset 16.
    EXPECT_EQ(LoadValue<double>(reinterpret_cast<const unsigned char*>(stored) + 8), 7.0);
    EXPECT_EQ(LoadValue<double>(reinterpret_cast<const unsigned char*>(stored) + 16), 8.0);
    // `targets` and `stored` point into the block's data, so this comes after the last read
    // through them.
    hostInstance.DestroyBlock(block.handle);
}

}  // namespace
