// Requests to the auxiliary tool library (the function editor, the model description, the writer
// of the block's model file, the block-text editor), one operation per request, and the block
// description that the editors take. No operation shows a message.
#pragma once

#include <cstdint>

#include "abi/BlockAbi.h"
#include "framework/BlockVariables.h"
#include "support/strings/Z91String.h"
#include "support/strings/Z91StringArray.h"

// Edits the model in the tool's editor. A null template or model text asks for the editor
// without template (it resumes the block's session). Arguments 10, 12 and 15 are optional inputs,
// given in that order; every output may be null. blockToShow receives the block the user asked to
// go to after every request. Returns the tool's result: above 0 an accepted edit, whose outputs
// were taken; 0 nothing changed; below 0 with a block to show, go to that block.
int32_t Z91_ToolEditModel(const char* templateText, const char* modelText, const char* thirdText, int32_t paramA,
                          Z91_String* newModelText, Z91_String* functionText, Z91_String* inputList,
                          Z91_String* argumentList, Z91_String* functionName, const char* funcSourceFlag,
                          Z91_String* sixthText, const char* blockInfo, KivHandle* blockToShow, int32_t* appearanceType,
                          Z91_String* appearanceText);
// The four texts stay empty unless the tool answers with all four.
void Z91_ToolDescribeModel(const Z91_String* templateText, const Z91_String* modelText, Z91_String* functionText,
                           Z91_String* inputList, Z91_String* argumentList, Z91_String* functionName);
int32_t Z91_ToolQueryTexts(const char* first, const char* second, const char* third, Z91_String* firstOut,
                           Z91_String* secondOut);
// The rewriting requests: 1 when the tool rewrote the block's model file, which is then rebuilt
// and its system marked modified; 0 (and no request) for a block without a model file path.
int32_t Z91_ToolSetFunction(KivHandle block, const char* templatePath, int32_t index, const char* functionText);
int32_t Z91_ToolSetFunctions(KivHandle block, const char* templatePath, const char* const* functionTexts, int32_t n,
                             const Z91_StringArray* replacements);
int32_t Z91_ToolRewriteModel(KivHandle block, const char* templatePath);
void Z91_ToolNotify();
// 1 when the tool offers the block-appearance feature.
int32_t Z91_ToolProbe();
// The appearance text is replaced by the edited one when the result is non-zero.
int32_t Z91_ToolEditBlockText(KivHandle block, const char* templatePath, int32_t appearanceType,
                              Z91_String* appearanceText);
// The same for a block's appearance text held in its variable: kept as it was unless the tool
// returns an edited one.
void Z91_ToolEditBlockText(KivHandle block, const char* templatePath, int32_t appearanceType,
                           DynStringVariable& appearanceText);
// Appends "Block=<full name>\n" (when the host names the block) and "FuncIn=<funcIn>\n" (when
// funcIn is 0 or more).
void Z91_AppendBlockInfo(Z91_String* text, KivHandle block, int32_t funcIn);
// The tool's appearance type text as a number: blanks skipped, an optional sign, decimal digits;
// false for null.
bool Z91_ParseToolInt(const char* text, int32_t* value);
