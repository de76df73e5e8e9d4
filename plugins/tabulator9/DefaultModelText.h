// The model text tabulator9 was built with, and the title and program text of its main function.
#pragma once

#include "support/strings/FixedText.h"

namespace tabulator9 {

// One literal piece per line of the text.
// clang-format off
inline constexpr BuiltInTexts Texts(MakeFixedText(
    "V a V \n"
    "V b V \n"
    "V c V \n"
    "V k V \n"
    "V x V 0\n"
    "V y V 0\n"
    "F\n"
    "T\xD1\xE8\xED\xF3\xF1 x\n"
    "X\n"
    "C\n"
    "|if (y>x) return -a*(y-x)+k*x;\n"
    "|return -b*(x-y)+k*x;\n"
    "}\n"
    "#ORDER#\n"
    "x\n"
    "y\n"
    "a\n"
    "b\n"
    "c\n"
    "k"));
// clang-format on

inline constexpr const char* DefaultModelText = Texts.model.bytes;
inline constexpr const char* BuiltInFunctionTitle = Texts.title.bytes;
inline constexpr const char* BuiltInFunctionText = Texts.code.bytes;

}  // namespace tabulator9
