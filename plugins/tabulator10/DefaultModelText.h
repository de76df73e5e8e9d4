// The model text tabulator10 was built with, and the title and program text of its main function.
#pragma once

#include "support/ProductIntegralModelText.h"

namespace tabulator10 {

inline constexpr const char* DefaultModelText = ProductIntegralModelText.bytes;
inline constexpr const char* BuiltInFunctionTitle = ProductIntegralTitle.bytes;
inline constexpr const char* BuiltInFunctionText = ProductIntegralCode.bytes;

}  // namespace tabulator10
