// The model text tabulator10 was built with, and the title and program text of its main function.
#pragma once

#include "support/functions/ProductIntegralModelText.h"

namespace tabulator10 {

inline constexpr const char* DefaultModelText = ProductIntegralTexts.model.bytes;
inline constexpr const char* BuiltInFunctionTitle = ProductIntegralTexts.title.bytes;
inline constexpr const char* BuiltInFunctionText = ProductIntegralTexts.code.bytes;

}  // namespace tabulator10
