// The model text tabulator3 was built with, and the title and program text of its main function.
#pragma once

#include "support/strings/FixedText.h"

namespace tabulator3 {

// One literal piece per line of the text.
// clang-format off
inline constexpr BuiltInTexts Texts(MakeFixedText(
    "V x V 0\n"
    "V xmax V 1\n"
    "F\n"
    "Tf\n"
    "X\n"
    "C\n"
    "|// f\n"
    "|#define Z91_DERIVATIVE_CALL(z91_dx) (_f_src(x+(z91_dx),xmax))\n"
    "|#define Z91_M_STEP (0.1)\n"
    "|#define Z91_M_DELTA (1e-05)\n"
    "|#define Z91_M_ITERATIONS 15\n"
    "|#define Z91_M_MAXITER 100\n"
    "|#include <KivZ91Rho/Z91RhoBits>\n"
    "|#undef Z91_M_STEP\n"
    "|#undef Z91_M_MAXITER\n"
    "|#undef Z91_M_DELTA\n"
    "|#undef Z91_M_ITERATIONS\n"
    "|#undef Z91_DERIVATIVE_CALL\n"
    "|return z91_result;\n"
    "{src\n"
    "T\xD1\xE8\xED\xF3\xF1 x\n"
    "X\n"
    "P V x\n"
    "P V xmax\n"
    "|if (x<0) return 0;\n"
    "|if (x>xmax) return 1;\n"
    "|return x/xmax;\n"
    "}\n"
    "}\n"
    "#ORDER#\n"
    "x\n"
    "xmax"));
// clang-format on

inline constexpr const char* DefaultModelText = Texts.model.bytes;
inline constexpr const char* BuiltInFunctionTitle = Texts.title.bytes;
inline constexpr const char* BuiltInFunctionText = Texts.code.bytes;

}  // namespace tabulator3
