// The model text tabulator9 was built with, and the title and program text of its main function.
#pragma once

#include "support/FixedText.h"

namespace tabulator9 {

inline constexpr auto ModelTextBytes = MakeFixedText(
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
    "k");
inline constexpr auto TitleBytes = MainFunctionTitle(ModelTextBytes);
inline constexpr auto CodeBytes = MainFunctionCode(ModelTextBytes);

inline constexpr const char* DefaultModelText = ModelTextBytes.bytes;
inline constexpr const char* BuiltInFunctionTitle = TitleBytes.bytes;
inline constexpr const char* BuiltInFunctionText = CodeBytes.bytes;

}  // namespace tabulator9
