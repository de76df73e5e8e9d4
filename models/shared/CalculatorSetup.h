// The opening every calculator's setup shares, before it shows its own window or hands the model
// to the tool.
#pragma once

#include "abi/BlockAbi.h"
#include "support/strings/Z91String.h"

namespace calculatorsetup {

// While the block's model is open in the model editor there is no setup: says so under caption,
// brings the editor forward and returns true.
bool RefusedForOpenEditor(KivHandle block, const char* caption);

// The block's model text and the calculator's template, as the setup works on them; one that
// cannot be read is reported under caption and left empty.
void ReadTexts(KivHandle block, const char* caption, const char* templatePath, Z91_String* modelText,
               Z91_String* templateText);

}  // namespace calculatorsetup
