// How the command turns the plug-ins' CP1251 texts into the UTF-8 it prints.
#include <gtest/gtest.h>

#include "blockhost/Cp1251.h"

namespace {

TEST(Cp1251Test, ConvertsCyrillicAndKeepsAscii) {
    EXPECT_EQ(blockhost::Cp1251ToUtf8("abc \xCF\xF0\xE8\xE2\xE5\xF2 \xA8\xB8"), "abc Привет Ёё");
    EXPECT_EQ(blockhost::Cp1251ToUtf8("\x98"), "\xEF\xBF\xBD");
}

// The bytes at the edges of the upper half, and signs that lie among the letters.
TEST(Cp1251Test, EveryKindOfUpperByte) {
    struct Case {
        const char* cp1251;
        const char* utf8;
    };
    const Case cases[] = {
        {"\x7F", "\x7F"}, {"\x80", "Ђ"}, {"\x88", "€"}, {"\x98", "\xEF\xBF\xBD"}, {"\xA0", "\xC2\xA0"}, {"\xB9", "№"},
        {"\xBF", "ї"},    {"\xC0", "А"}, {"\xFF", "я"},
    };
    for (const Case& c : cases) EXPECT_EQ(blockhost::Cp1251ToUtf8(c.cp1251), c.utf8) << c.utf8;
}

}  // namespace
