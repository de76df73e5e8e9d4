// The opening every calculator's setup shares, before it shows its own window or hands the model
// to the tool.
#pragma once

#include <cstdint>

#include "abi/BlockAbi.h"
#include "support/strings/Z91String.h"

struct BlockModelData;

namespace calculatorsetup {

// What the opening of a setup found.
struct Opening {
    bool refused;      // the model is open in the model editor: there is no setup
    bool fedBySource;  // a block that answers the IsFuncSource call is linked to the function input
};

namespace detail {
struct Begun {
    const BlockModelData* modelData;
    bool fedBySource;
};
Begun Begin(KivHandle block, int32_t funcIn);
bool RefusedForOpenEditor(KivHandle block, const BlockModelData* modelData, const char* caption);
}  // namespace detail

// Takes the block's model data and whether a function source is linked to funcIn, then runs
// beforeEditorCheck (the table calculator loads its captions there), and only then refuses the
// setup while the model is open in the model editor: says so under caption and brings the editor
// forward. The linked block is asked whether it is a source even when the setup is refused, as the
// blocks of the family expect of a setup.
template <typename BeforeEditorCheck>
Opening Open(KivHandle block, int32_t funcIn, const char* caption, BeforeEditorCheck&& beforeEditorCheck) {
    const detail::Begun begun = detail::Begin(block, funcIn);
    beforeEditorCheck();
    return {detail::RefusedForOpenEditor(block, begun.modelData, caption), begun.fedBySource};
}

inline Opening Open(KivHandle block, int32_t funcIn, const char* caption) {
    return Open(block, funcIn, caption, [] {});
}

// The block's model text and the calculator's template, as the setup works on them; one that
// cannot be read is reported under caption and left empty.
void ReadTexts(KivHandle block, const char* caption, const char* templatePath, Z91_String* modelText,
               Z91_String* templateText);

}  // namespace calculatorsetup
