// Text that once crashed, aborted or reached undefined behaviour in the TOML parser, and text that
// must still read: every file the host reads as TOML passes the same scan first.
#include <gtest/gtest.h>

#include <string>

#include "blockhost/Diagram.h"
#include "host/BlockDescription.h"
#include "host/SafeToml.h"
#include "tests/ScratchFolder.h"
#include "tests/unit/diagram/FileErrorOf.h"

namespace {

// Joins the given number of "a" parts with dots: DottedKey(3) is "a.a.a". Any count below 2 still
// gives a single "a", because the first part is there before the loop.
std::string DottedKey(int parts) {
    std::string key = "a";
    for (int i = 1; i < parts; ++i) key += ".a";
    return key;
}

// Each text is parsed under the file name "x", so a refusal begins with "x:", then the line where
// the offending text stands. The limits are tested from both sides: 16 dotted parts parse, while
// 17 opening braces on the second line are one level too many and are reported as "x:2:".
TEST(SafeTomlTest, RefusesWhatTheParserCannotTakeAndReadsTheRest) {
    struct Case {
        const char* name;
        std::string text;
        // Only the beginning of the message is compared, so a case can leave the rest open: "x:1:
        // " asks for a refusal on the first line and nothing about its wording.
        const char* problem;  // nullptr: parses
    };
    // The non-ASCII cases spell out UTF-8 bytes. EF BB BF at the start of a text is a byte order
    // mark and is accepted there, while EF BB BE, one bit away, is the character U+FEFE. The NUL
    // case passes its length, 9, because a string built from the literal alone would end at the
    // NUL.
    const Case cases[] = {
        {"a dotted key of 20,000 parts", DottedKey(20000) + " = 1\n", "x:1: a key of more than 16 dotted parts"},
        {"a table header of 20,000 parts", "[" + DottedKey(20000) + "]\n", "x:1: a key of more than 16 dotted parts"},
        {"deep keys in nested inline tables", "x = 1\na = " + std::string(17, '{') + "\n",
         "x:2: more than 16 levels of arrays and tables"},
        {"16 parts", DottedKey(16) + " = 1.5\n", nullptr},
        {"dots in quoted keys and values do not count", "\"" + std::string(40, '.') + "\" = \"...........\"\n",
         nullptr},
        {"an array closed by a brace", "X = [}]", "x:1: "},
        {"a bare CR", "[\r", "x:1: a CR that does not end a line"},
        {"CR LF lines", "a = 1\r\nb = 2\r\n", nullptr},
        {"U+FEFE in a key", "a\xEF\xBB\xBE = 1\n", "x:1: \"\xEF\xBB\xBE\": only ASCII may appear outside quoted"},
        {"U+FB86 after a value", "a = 1\xEF\xAE\x86\n", "x:1: \"\xEF\xAE\x86\": only ASCII"},
        {"Cyrillic as a value", "\n\nx = \xD0\x96\n", "x:3: \"\xD0\x96\": only ASCII"},
        {"Cyrillic after a backslash in a multi-line text", "x = \"\"\"a\\\xD0\x96\n\"\"\"\n",
         "x:1: \"\xD0\x96\" may not follow a backslash"},
        {"Cyrillic beginning a continued line", "x = \"\"\"a\\  \n\n  \xD0\x96\"\"\"\n",
         "x:3: \"\xD0\x96\" may not follow a backslash"},
        {"non-ASCII in texts and comments",
         "\xEF\xBB\xBF# \xD0\x96\xEF\xBB\xBE\nx = \"\xD0\x96\" # \xD0\x96\n"
         "\"\xEF\xBB\xBE\" = '\xD0\x96'\ny = \"\"\"\n\xD0\x96\\n\xD0\x96\"\"\"\nz = '''\xD0\x96'''\n",
         nullptr},
        {"a quote inside a bare value opens no text", "f = 79'?*-05:3\xEF\xBA\xBF }\n",
         "x:1: \"\xEF\xBA\xBF\": only ASCII"},
        {"nor one after a number's dot", "x = 1.\"\xD0\x96\"\n", "x:1: \"\xD0\x96\": only ASCII"},
        {"nor one after = or [ inside a bare value", "i = -5e39-x=\"\xD0\x96\"\nj = 1[\"\xD0\x96\"]\n",
         "x:1: \"\xD0\x96\": only ASCII"},
        {"nor one after a text", "x = \"a\"'\xD0\x96'\n", "x:1: \"\xD0\x96\": only ASCII"},
        {"texts in dotted keys, headers, arrays and inline tables",
         "[\"\xD0\x96\".'b']\na.\"c.d\".e = [\n\"\xD0\x96\",\n'\xD0\x96', [\"\xD0\x96\"]]\n[[t]]\n"
         "x = { \"\xD0\x96\" = \"\xD0\x96\", y = ['\xD0\x96'] }\n",
         nullptr},
        {"an escaped quote does not end a text", "x = \"a\\\"\xD0\x96\"\n", nullptr},
        {"a NUL byte", std::string("x = \"a\0\"\n", 9), "x:1: the control character \\x00 may not appear"},
        {"bytes that are not UTF-8", "x = \"\xFF\xFE\"\n", "x:1: bytes that are not UTF-8: \\xFF\\xFE"},
        {"an encoded surrogate", "x = \"\xED\xA0\x80\"\n", "x:1: bytes that are not UTF-8"},
        {"a parser message shows no raw bytes", "x = \"a\\\x01\"\n", "x:1: the control character \\x01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string error = FileErrorOf([&c] { host::ParseToml(c.text, "x"); });
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. An accepted text is expected to yield "accepted" in place of a message.
        EXPECT_EQ(error.rfind(c.problem != nullptr ? c.problem : "accepted", 0), 0u) << error;
    }
}

TEST(SafeTomlTest, ALargeFileIsRefusedBeforeItIsParsed) {
    // A run of '#' is one long comment and so valid TOML, which leaves the size, one byte over the
    // limit, as the only ground for refusal. The parentheses are needed: braces would take both
    // arguments as a list of characters.
    const std::string text(host::TomlLimits::MaxBytes + 1, '#');
    EXPECT_EQ(FileErrorOf([&text] { host::ParseToml(text, "big.toml"); }), "big.toml: is larger than 16 MiB");
}

class SafeTomlFiles : public ScratchFolderTest {};

// The diagram and the block descriptions it names are read the same way.
TEST_F(SafeTomlFiles, DiagramsAndBlockDescriptionsAreScanned) {
    // The long key stands on the second line, so the expected ":2:" also shows that lines are
    // counted in a file read from disk.
    const std::filesystem::path diagram = Write("d.toml", "steps = 1\n" + DottedKey(40) + " = 1\n");
    // Here the whole message is compared, with the full path in the place of the short name that
    // the in-memory cases pass.
    EXPECT_EQ(FileErrorOf([&] { blockhost::ReadDiagram(diagram, KIV_PLUGIN_DIR); }),
              diagram.string() + ":2: a key of more than 16 dotted parts");
    const std::filesystem::path description = Write("p.block.toml", "[\r");
    EXPECT_EQ(FileErrorOf([&] { host::ReadBlockDescription(description); }),
              description.string() + ":1: a CR that does not end a line (lines end in LF or CR LF)");
}

}  // namespace
