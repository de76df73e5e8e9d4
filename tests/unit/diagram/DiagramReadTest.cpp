// What ReadDiagram makes of a diagram file, and which paths a diagram may name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "framework/BlockVariables.h"
#include "host/Diagram.h"

namespace {

namespace fs = std::filesystem;

class DiagramFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kivdiagram.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path Write(const std::string& name, const std::string& text) {
        const fs::path file = folder_ / name;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
    fs::path folder_;
};

TEST_F(DiagramFolder, ReadsBlocksLinksInitialValuesInputsAndRecords) {
    Write("series/in.csv", "step, a.Numerator ,b-2.Start\r\n2,0.5,1\r\n\r\n4,-inf,0\r\n");
    const host::Diagram d = host::ReadDiagram(Write("d.toml", R"(steps = 4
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
    EXPECT_EQ(d.blocks[0].init[1].rows, 3);
    EXPECT_EQ(d.blocks[0].init[1].cols, 2);
    EXPECT_EQ(d.blocks[0].init[1].elements, (std::vector<double>{1, 2, 3, 4.5, 5, 6}));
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
    ASSERT_EQ(d.inputs.rows.size(), 2u);
    EXPECT_EQ(d.inputs.rows[1].step, 4);
    EXPECT_EQ(host::FormatScalar('D', d.inputs.rows[1].values[0].bytes), "-inf");
    EXPECT_EQ(d.inputs.rows[0].values[1].width, 1);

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

}  // namespace
