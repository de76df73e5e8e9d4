// The model text tabulator6 was built with: the shared integral text with settings of its own name,
// and the title and program text of its main function.
#pragma once

#include "support/ProductIntegralModelText.h"

namespace tabulator6 {

inline constexpr auto ModelTextBytes = RenameAll(ProductIntegralModelText, "z91_1E100000", "z91_7A0F0000");
inline constexpr auto TitleBytes = MainFunctionTitle(ModelTextBytes);
inline constexpr auto CodeBytes = MainFunctionCode(ModelTextBytes);

inline constexpr const char* DefaultModelText = ModelTextBytes.bytes;
inline constexpr const char* BuiltInFunctionTitle = TitleBytes.bytes;
inline constexpr const char* BuiltInFunctionText = CodeBytes.bytes;

}  // namespace tabulator6
