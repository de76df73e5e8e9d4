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

// The auxiliary tool library, and the services the tool wrappers use around its answers
#include "abi/ToolRequest.h"

extern "C" {
// Runs function of library (path macros allowed, ".dll" looked up as ".so") on the request; a
// library or function that cannot be found leaves the request untouched.
int32_t kivExecToolExt(int32_t flags, const char* function, const char* library, ToolRequest* request);
// Releases every output text still in the request and empties its output list.
int32_t kivClearExecToolExtResults(ToolRequest* request);
// A fresh host text, or null when the host has no name for the block.
char* kivCreateFullBlockNameString(KivHandle block, int32_t flags);
KivHandle kivGetParentBlock(KivHandle block, int32_t flags);
int32_t kivSetSysModifiedFlag(KivHandle system, int32_t flag);
int32_t kivSetSystemInt(int32_t index, int32_t value);
}  // extern "C"
