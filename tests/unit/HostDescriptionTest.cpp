/*
 * Checks how a block's variable list becomes a packed memory layout and how text taken from files
 * is shown in messages. A description comes either from TOML text written to a scratch folder or
 * from a string of type letters, and both paths yield the same kind of object, which then works
 * out its offsets and total size. A malformed file must end in a HostError that names the path and
 * the problem. The last test takes the quoting on its own, since bytes from a file must not reach
 * a message raw.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>

#include "host/BlockDescription.h"
#include "host/HostError.h"
#include "host/ShownText.h"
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
name = "Count-1"
type = "I"
)");
    const host::BlockDescription d = host::ReadBlockDescription(path);
    EXPECT_EQ(d.model, "Recorder");
    EXPECT_EQ(d.modelFile, "rec.mdl");
    EXPECT_EQ(d.Signature(), "{SMDI}");
    EXPECT_EQ(d.Offsets(), (std::vector<int>{0, 1, 9}));
    EXPECT_EQ(d.AreaSize(), 13);
    // Count-1 gives no direction, and a variable without one counts as State.
    EXPECT_EQ(d.variables[2].direction, host::Direction::State);
    EXPECT_EQ(d.Find("X"), 1);
}

TEST(BlockDescriptionTest, TableCalculatorLayout) {
    const host::BlockDescription d = host::DescriptionFromSignature("{SSHHSSMLSSILLLLSSDCCDMDDDDDDDDDDDD}");
    const std::vector<int> offsets = d.Offsets();
    // An M and the letter after it make one variable, so the 34 letters here, with one ML and one
    // MD, give 32 entries.
    ASSERT_EQ(offsets.size(), 32u);
    EXPECT_EQ(d.AreaSize(), 142);
    EXPECT_EQ(offsets[2], 2);
    EXPECT_EQ(offsets[3], 4);
    EXPECT_EQ(offsets[6], 8);
    EXPECT_EQ(offsets[9], 18);
    EXPECT_EQ(offsets[16], 28);
    // From 28 come a D of 8 bytes, two C of one byte each and another D, which gives 46. The MD
    // there takes 8 and the eleven D after it 88, hence the 142 above.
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
        {"variables = []\n", "no [[variables]]"},
        {"[[variables]]\nname = \"A\"\ntype = \"M\"\n", "unknown type \"M\""},
        {"[[variables]]\nname = \"A\"\ntype = \"MI\"\n", "unknown type \"MI\""},
        {"[[variables]]\nname = \"A\"\ntype = \"SS\"\n", "unknown type \"SS\""},
        // Every description is read as checked TOML: a key of 17 dotted parts is one too many.
        {"model = \"a\x7F\"\n", ":1: the control character \\x7F may not appear"},
        {"a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p.q = 1\n[[variables]]\nname = \"A\"\ntype = \"S\"\n",
         ":1: a key of more than 16 dotted parts"},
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
            // Reached only when nothing was thrown. It records the failure and lets the remaining
            // cases run.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const host::HostError& e) {
            EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// What a message shows of a value from a file: UTF-8 characters as they are, every other byte
// (control characters, DEL, bytes of no well-formed character) as \xNN, and at most the limit's
// bytes, never cut inside a character.
TEST(ShownTextTest, ShowsWellFormedUtf8AndEscapesEveryOtherByte) {
    struct Case {
        const char* label;
        // A std::string and not a pointer, because one case holds a NUL byte and needs its length
        // given.
        std::string text;
        // Counts bytes of the source text, not of the escaped output: one DEL byte is shown as
        // four characters.
        std::size_t limit;
        const char* shown;
    };
    const Case cases[] = {
        {"plain", "abc", 48, "\"abc\""},
        {"two, three and four bytes", "\xD0\x96\xE2\x82\xAC\xF0\x9F\x98\x80", 48,
         "\"\xD0\x96\xE2\x82\xAC\xF0\x9F\x98\x80\""},
        {"control bytes and DEL", std::string("a\0\t\x7F", 4), 48, "\"a\\x00\\x09\\x7F\""},
        {"an overlong three-byte form", "\xE0\x80\xAF", 48, "\"\\xE0\\x80\\xAF\""},
        {"a surrogate", "\xED\xA0\x80", 48, "\"\\xED\\xA0\\x80\""},
        {"above U+10FFFF", "\xF4\x90\x80\x80", 48, "\"\\xF4\\x90\\x80\\x80\""},
        {"a sequence cut short", "a\xE2\x82", 48, "\"a\\xE2\\x82\""},
        {"exactly the limit", "abcd", 4, "\"abcd\""},
        {"one past the limit", "abcde", 4, "\"abcd...\""},
        {"a cut inside a character goes back to its start",
         "ab\xD0\x96"
         "c",
         3, "\"ab...\""},
    };
    for (const Case& c : cases) EXPECT_EQ(host::ShownText(c.text, c.limit), c.shown) << c.label;
    // A part of a longer text ends where the part ends, even inside a character.
    const std::string euro = "a\xE2\x82\xAC";
    // The view ends after E2 82 although AC follows in memory, so reading past its end would
    // wrongly show a whole euro sign.
    EXPECT_EQ(host::ShownText(std::string_view(euro).substr(0, 3)), "\"a\\xE2\\x82\"");
}

}  // namespace
