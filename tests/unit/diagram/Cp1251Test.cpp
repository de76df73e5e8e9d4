// How the command turns the plug-ins' CP1251 texts into the UTF-8 it prints.
#include <gtest/gtest.h>

#include "blockhost/Cp1251.h"

namespace {

TEST(Cp1251Test, ConvertsCyrillicAndKeepsAscii) {
    EXPECT_EQ(blockhost::Cp1251ToUtf8("abc \xCF\xF0\xE8\xE2\xE5\xF2 \xA8\xB8"), "abc Привет Ёё");
    EXPECT_EQ(blockhost::Cp1251ToUtf8("\x98"), "\xEF\xBF\xBD");
}

}  // namespace
