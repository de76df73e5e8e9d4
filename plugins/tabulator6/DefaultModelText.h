// The model text tabulator6 was built with: tabulator10's with settings of its own name, and the
// title and program text of its main function.
#pragma once

#include "plugins/tabulator10/DefaultModelText.h"

namespace tabulator6 {

inline constexpr BuiltInTexts Texts(RenameAll(tabulator10::Texts.model, "z91_1E100000", "z91_7A0F0000"));

inline constexpr const char* DefaultModelText = Texts.model.bytes;
inline constexpr const char* BuiltInFunctionTitle = Texts.title.bytes;
inline constexpr const char* BuiltInFunctionText = Texts.code.bytes;

}  // namespace tabulator6
