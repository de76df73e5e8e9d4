// The signatures of the host services that the plug-ins call. The host's definitions include this
// header too, so a definition that differs from what the plug-ins expect does not compile.
// Services that are only bound and never called have no signature here; the host answers them
// with recording stubs.
#pragma once

#include <cstdint>

#include "abi/BlockAbi.h"

extern "C" {

// Registration and start-up
int32_t kivIncompatibleDll();
int32_t kivGetHugeDouble(double* out);
int32_t kivRegisterFunction(const char* name);
int32_t kivRegisterUserNameSet(const char* name);
int32_t kivRegisterUserName(int32_t nameSetId, const char* name);
int32_t* kivRegisterGlobalIntVar(const char* name);
int32_t kivUnregisterFuncProvider(int32_t functionId);
int32_t kivUnsubscribeFromFuncProvider(int32_t functionId);

// Host memory and host texts; every text a service creates belongs to the caller (kivFree)
void* kivAllocate(int32_t size);
int32_t kivFree(void* block);
char* kivDynStrCat(const char* a, const char* b, int32_t flags);
char* kivDynStrCopy(const char* text);
int32_t kivAddToDynStr(char** text, const char* tail, int32_t flags);
char* kivItoA(int32_t value, int32_t radix, int32_t flags);
char* kivDtoA(double value, int32_t format, int32_t flags);
char* kivStringReplace(const char* text, const char* const* search, const char* const* replacement, int32_t count,
                       int32_t flags);

// Matrix variables; a slot is the variable's 8 bytes in the variable area
int32_t kivGetVarArrayAccessData(void* slot, VarArrayAccessData* out);
int32_t kivResizeVarArray(void* slot, int32_t rows, int32_t cols, int32_t keep, VarArrayAccessData* out);
int32_t kivCopyVarArray(void* targetSlot, const void* sourceSlot);
int32_t kivVarArrayIndexCheck(const void* slot, int32_t row, int32_t col, int32_t kind, const char* varName,
                              int32_t flags);
int32_t kivGetVarArrayElementType(const void* slot);

// Blocks and messages
uint32_t kivGetBlockFlags(KivHandle block);
int32_t kivSetBlockFlags(KivHandle block, uint32_t mask, uint32_t value);
int32_t kivMessageBox(const char* text, const char* caption, int32_t flags);
int32_t kivBlockMessageBox(KivHandle block, const char* text, const char* caption, int32_t flags);

}  // extern "C"

// Files: path expansion, file-name transformation, the host's list of temporary files, and the
// records of a block's model file
#include "abi/ModelRecords.h"

extern "C" {
// A fresh host text with the path macros expanded and '\' as '/'; a relative name is taken from
// base (itself expanded), or from the working folder when base is null. Null when it cannot be
// expanded.
char* kivGetFullFilePath(const char* name, const char* base, int32_t flags);
// A fresh host text; kind 4 replaces the extension by suffix, in the same folder.
char* kivTransformFileName(const char* path, int32_t kind, const char* suffix, int32_t flags);
int32_t kivTMPRememberFileName(int32_t set, const char* name);
int32_t kivTMPForgetFileName(int32_t set, const char* name);
// Null when the host keeps no model for the block, or no such module.
const BlockModelData* kivcompGetBlockModelData(KivHandle block);
const ModelModuleData* kivcompGetModelModuleData(int32_t moduleId);
// The host copies the texts and acts on the command later, never inside the caller's call.
int32_t kivExecuteCommand(int32_t command, int32_t flag, const char* text, const char* name);
}  // extern "C"

// The auxiliary tool library
#include "abi/ToolRequest.h"

extern "C" {
// Runs function of library (path macros allowed, ".dll" looked up as ".so") on the request; a
// library or function that cannot be found leaves the request untouched.
int32_t kivExecToolExt(int32_t flags, const char* function, const char* library, ToolRequest* request);
// Releases every output text still in the request and empties its output list.
int32_t kivClearExecToolExtResults(ToolRequest* request);
}  // extern "C"

// A block's saved text, host state values and paths, help and navigation, the block's text
// rectangle, and the host's setup windows (headless here)
#include "abi/BlockTextRecords.h"

extern "C" {
// The text being saved: a null word ends the line; flag 0 starts a new line, flag 1 puts a blank
// before the word. A word or value of any bytes is stored so that kivGetTextWord gives it back.
int32_t kivWriteBlockDataText(const char* word, int32_t flag);
int32_t kivWriteWordValueText(const char* name, int32_t value);
int32_t kivWriteWordStringText(const char* name, const char* text);
// The next word from position, lent until the next call; next receives the position after it and
// endChar (may be null) what ended it: a blank, a line feed, or 0 at the end of the text (the word
// is then empty when nothing was left).
const char* kivGetTextWord(const char* position, const char** next, int32_t* endChar, int32_t flag);
int32_t kivGetSystemInt(int32_t key);
int32_t kivSetSystemInt(int32_t key, int32_t value);
// Lent by the host; null when that path is not configured.
const char* kivGetSystemPath(int32_t index);

int32_t kivShowHelp(const char* file, const char* topic, int32_t flags);
int32_t kivSystemInEditMode();
// The system that contains the block; 0 for an unknown block or the root system.
KivHandle kivGetParentBlock(KivHandle block, int32_t flags);
int32_t kivSelectAll(KivHandle system, int32_t select, int32_t flags);
int32_t kivOpenSystemWindow(KivHandle system);
int32_t kivScrollWindowToBlock(KivHandle block);
int32_t kivSelectBlock(KivHandle block, int32_t select, int32_t flags);

// Non-zero when the block has a text rectangle; font may be null.
int32_t kivGetBlockTextRectParams(KivHandle block, BlockTextRectParams* params, BlockFontRecord* font);
int32_t kivSetBlockTextRectParams(KivHandle block, const BlockTextRectParams* params, const BlockFontRecord* font,
                                  int32_t redraw);
char* kivStructToFontText(const BlockFontRecord* font, int32_t flags);
int32_t kivFontTextToStruct(const char* text, int32_t flags, BlockFontRecord* font);

// The window's handler, called while it is shown with the window and the event number.
using KivFormHandler = void (*)(KivHandle form, int32_t* event);
KivHandle kivFORMCreate(int32_t kind, int32_t x, int32_t y, const char* title);
int32_t kivFORMHelpButton(KivHandle form, int32_t kind, const char* file, const char* topic);
int32_t kivFORMAddTab(KivHandle form, int32_t tab, const char* caption);
int32_t kivFORMAddEdit(KivHandle form, int32_t tab, int32_t id, int32_t kind, const char* caption, int32_t width);
int32_t kivSetObjectStr(KivHandle object, int32_t id, int32_t property, const char* text);
int32_t kivSetObjectInt(KivHandle object, int32_t id, int32_t property, int32_t value);
// Lent by the host until the value changes; "" for a value never set.
const char* kivGetObjectStr(KivHandle object, int32_t id, int32_t property);
int32_t kivGetObjectInt(KivHandle object, int32_t id, int32_t property);
int32_t kivCommandObjectEx(KivHandle object, int32_t command, int32_t arg1, int32_t arg2);
// Non-zero when the user confirmed the window.
int32_t kivFORMShowModalServ(KivHandle form, KivFormHandler handler);
int32_t kivDeleteObject(KivHandle object);
}  // extern "C"

// Interface languages, hints, block names and the host's system state
extern "C" {
// The name of the current module of a kind ("Language"), lent by the host; "" when none.
const char* kivGetUICurrentMod(const char* kind, int32_t flags);
// A language-text module: an object handle that kivDeleteObject deletes.
int32_t kivUIMODCreate();
// Load one text (a section's key) or every caption of one window (a group); non-zero when found.
int32_t kivUIMODLoadSingleObject(int32_t module, const char* file, const char* section, const char* key);
int32_t kivUIMODLoadGroup(int32_t module, const char* file, const char* group);
// A loaded text, lent until the module's next load, empty or delete; null when there is none.
// param -1 is a single message's text; other numbers are parameters of the selected control.
const char* kivUIMODGetParamString(int32_t module, int32_t item, int32_t param, const char* fallback);
// The same for a list: items separated by "\n".
const char* kivUIMODGetParamListString(int32_t module, int32_t item, int32_t param, const char* fallback);
int32_t kivCommandObject(int32_t object, int32_t command);

// The hint of the block whose event runs; the host copies the text.
int32_t kivSetHintText(const char* text);

// A fresh host text; null for an unknown block.
char* kivCreateFullBlockNameString(KivHandle block, int32_t flags);
KivHandle kivBlockByFullName(const char* name, int32_t flags);
int32_t kivSetSysModifiedFlag(KivHandle system, int32_t flag);

// Non-zero while the model editor of the model is open.
int32_t kivcompIsEditorOpen(int32_t modelId);
int32_t kivcompOpenBlockModelEditor(KivHandle block);

}  // extern "C"

// Links, block lists and calls between blocks (the exchange between calculator blocks)
#include "abi/TransferRecords.h"

extern "C" {
// Calls fn for every link of the block's variable var, in link-creation order, until it answers
// 0; the result is the number of calls made. flags is the host's (callers pass 4).
int32_t kivEnumConnectedBlocksByVar(KivHandle block, int32_t var, int32_t flags, ConnectionCallback fn, void* data);
// Runs the block's handler for functionId at once and returns its answer; 0 for no such block.
int32_t kivCallBlockFunction(KivHandle block, int32_t functionId, void* data);
// Calls every block of the system (of nested systems too when nested is 1).
int32_t kivBroadcastFunctionCallsEx(KivHandle system, int32_t functionId, void* data, int32_t nested);
KivHandle kivGetRootSystem(int32_t flags);
// Non-zero when the variable exists; writes no more than description->size bytes.
int32_t kivGetBlockVar(KivHandle block, int32_t var, BlockVarDescription* description);
KivHandle kivBCLCreateList(int32_t a, int32_t b, int32_t c);
// The block's index in the list; a block already there keeps its index.
int32_t kivBCLAddBlock(KivHandle list, KivHandle block, int32_t flags);
// The list's blocks; count receives their number. Valid until the list next changes.
KivHandle* kivGetObjectArray(KivHandle object, int32_t a, int32_t b, int32_t* count);
}  // extern "C"

// The host's calculation and its standard icons
extern "C" {
// Asks the host to stop the running calculation (after the current event).
int32_t kivStopCalc();
// Non-zero while the host's calculation has never been started.
int32_t kivCalcProcessNeverStarted();
// Non-zero, with the size, when the host has standard icon `icon`.
int32_t kivXGGetStdIconSize(int32_t icon, int32_t* width, int32_t* height);
// Draws a standard icon with its top left corner at (x, y) in the block being drawn.
int32_t kivXGDrawStdIcon(int32_t x, int32_t y, int32_t icon);
}  // extern "C"
