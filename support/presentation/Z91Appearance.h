// A block drawn as a rectangle with text: the text composed from the block's appearance text and
// its function, written into the host's text rectangle, and the setup window tab that edits it.
#pragma once

#include <cstdint>

#include "abi/BlockAbi.h"
#include "support/strings/Z91String.h"

// Appearance types: what the rectangle shows besides the appearance text. Any other type shows
// the appearance text alone, as AppearanceTextOnly.
enum : int32_t {
    AppearanceFromBlockParams = 0,  // no rectangle text: the block's general parameters decide its look
    AppearanceNameThenText = 1,
    AppearanceTextThenName = 2,
    AppearanceTextOnly = 3,
    AppearanceProgramThenText = 4,
    AppearanceTextThenProgram = 5,
};

// The tab's field ids.
enum : int32_t {
    FieldAppearanceType = 10000,
    FieldAppearanceText = 10002,
    FieldFont = 10003,
    FieldHorzAlign = 10004,
    FieldVertAlign = 10005,
    FieldAddToText = 10006,
    FieldFillColor = 10008,
    FieldFrameColor = 10009,
    FieldFrameWidth = 10010,
};

// The rectangle's text for a type; null texts count as empty.
void Z91_ComposeBlockText(Z91_String* out, int32_t type, const char* appearanceText, const char* functionName,
                          const char* programText);
// An empty function name shows the appearance text alone; with checkFirst, nothing happens when
// the tool offers no appearance or the rectangle shows that text already.
void Z91_ApplyBlockText(KivHandle block, int32_t type, const char* appearanceText, const char* functionName,
                        bool checkFirst, const char* programText);
void Z91_AddAppearanceTab(KivHandle block, KivHandle form, int32_t type, const char* appearanceText, int32_t tabId,
                          bool programItems);
// Type 0 (the switch off) only reads the text back; otherwise the block's rectangle and font are
// written from the tab.
void Z91_ReadAppearanceTab(KivHandle block, KivHandle form, int32_t* type, Z91_String* appearanceText,
                           const char* functionName, const char* programText);
void Z91_EnableAppearanceControls(KivHandle form);
