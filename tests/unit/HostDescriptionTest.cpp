#include <gtest/gtest.h>

#include <fstream>

#include "host/BlockDescription.h"
#include "host/HostError.h"
#include "tests/ScratchFolder.h"

namespace {

class BlockDescriptionFile : public ScratchFolderTest {};

TEST_F(BlockDescriptionFile, ReadsVariablesAndDerivesTheLayout) {
    const auto path = Write("ok.block.toml", R"(model = "Recorder"
model_file = "rec.mdl"
[[variables]]
name = "Start"
type = "S"
direction = "input"
[[variables]]
name = "X"
type = "MD"
direction = "output"
[[variables]]
name = "Count"
type = "I"
)");
    const host::BlockDescription d = host::ReadBlockDescription(path);
    EXPECT_EQ(d.model, "Recorder");
    EXPECT_EQ(d.modelFile, "rec.mdl");
    EXPECT_EQ(d.Signature(), "{SMDI}");
    EXPECT_EQ(d.Offsets(), (std::vector<int>{0, 1, 9}));
    EXPECT_EQ(d.AreaSize(), 13);
    EXPECT_EQ(d.variables[2].direction, host::Direction::State);
    EXPECT_EQ(d.Find("X"), 1);
}

TEST(BlockDescriptionTest, TableCalculatorLayout) {
    const host::BlockDescription d = host::DescriptionFromSignature("{SSHHSSMLSSILLLLSSDCCDMDDDDDDDDDDDD}");
    const std::vector<int> offsets = d.Offsets();
    ASSERT_EQ(offsets.size(), 32u);
    EXPECT_EQ(d.AreaSize(), 142);
    EXPECT_EQ(offsets[2], 2);
    EXPECT_EQ(offsets[3], 4);
    EXPECT_EQ(offsets[6], 8);
    EXPECT_EQ(offsets[9], 18);
    EXPECT_EQ(offsets[16], 28);
    EXPECT_EQ(offsets[20], 46);
}

TEST_F(BlockDescriptionFile, ErrorsNameTheFileLineAndProblem) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"model = \n", ":1:"},
        {"model = \"m\"\n", "no [[variables]]"},
        {"[[variables]]\nname = \"A\"\ntype = \"Q\"\n", "unknown type \"Q\""},
        {"[[variables]]\ntype = \"S\"\n", "needs a name"},
        {"[[variables]]\nname = \"A\"\ntype = \"S\"\n[[variables]]\nname = \"A\"\ntype = \"D\"\n", "declared twice"},
        {"[[variables]]\nname = \"A\"\ntype = \"S\"\ndirection = \"sideways\"\n", "unknown direction"},
        // Names become CSV headers and file names.
        {"[[variables]]\nname = \"A,B\"\ntype = \"S\"\n", ":1: variable name \"A,B\" may hold only letters"},
        {"[[variables]]\nname = \"../x\"\ntype = \"MD\"\n", "variable name \"../x\" may hold only"},
        {"[[variables]]\nname = \"say \\\"x\\\"\"\ntype = \"S\"\n", "variable name \"say \"x\"\" may hold"},
        {"[[variables]]\nname = \"a\\tb\"\ntype = \"S\"\n", "variable name \"a\\x09b\" may hold"},
    };
    for (const Case& c : cases) {
        const auto path = Write("bad.block.toml", c.text);
        try {
            host::ReadBlockDescription(path);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const host::HostError& e) {
            EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

}  // namespace
