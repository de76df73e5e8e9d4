// Records and codes shared by the host, the plug-ins and the tool. Every record is defined once
// here; the byte layout of the 32-bit target is pinned by the static_asserts at the end.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Blocks, systems, lists, forms and language modules are 32-bit host handles on every build.
using KivHandle = int32_t;

struct BlockRecord {
    void* varArea;      // packed block variables, laid out by the model's signature
    void* modelObject;  // the plug-in's per-block object; the host only keeps the pointer
    KivHandle block;    // host handle of the block, passed back to services
    int32_t unused1;
    int32_t unused2;
    uint32_t flags;  // BLOCK_FLAG_* and host bits
};

enum : uint32_t {
    BLOCK_EVENT_INIT = 0,
    BLOCK_EVENT_CLEANUP = 1,
    BLOCK_EVENT_CALCULATE = 2,
    BLOCK_EVENT_CHECK_VARIABLES = 4,
    BLOCK_EVENT_SETUP = 5,
    BLOCK_EVENT_CALC_START = 10,
    BLOCK_EVENT_CALC_RESET = 12,
    BLOCK_EVENT_FUNCTION_CALL = 15,
    BLOCK_EVENT_SCAN_LINKS = 17,
    BLOCK_EVENT_GET_HINT = 18,
    BLOCK_EVENT_MODEL_REVERT = 20,
    BLOCK_EVENT_MODEL_COMMIT = 23,
    BLOCK_EVENT_QUERY_HELP = 25,
    BLOCK_EVENT_MODEL_COMMIT_ALT = 30,
    BLOCK_EVENT_SEND_FUNCTION = 32,
    BLOCK_EVENT_SHOW_HELP = 33,
    BLOCK_EVENT_EDIT_TEXT = 37,
    BLOCK_EVENT_SHOW_SAMPLES = 38,
    BLOCK_EVENT_LOAD_TEXT = 51,
    BLOCK_EVENT_SAVE_TEXT = 53,
    BLOCK_EVENT_DRAW = 151,
};

enum : int32_t {
    BLOCK_RESULT_NONE = 0,
    BLOCK_RESULT_DONE = 1,
    BLOCK_RESULT_MISMATCH = 2,
};

enum : uint32_t {
    BLOCK_FLAG_NO_START = 0x00000002u,
    BLOCK_FLAG_BIT9 = 0x00000200u,
    BLOCK_FLAG_BIT10 = 0x00000400u,
    BLOCK_FLAG_HAS_HELP = 0x00000800u,
    BLOCK_FLAG_TEXT_RECT = 0x00004000u,
    BLOCK_FLAG_BIT18 = 0x00040000u,
    BLOCK_FLAG_BIT19 = 0x00080000u,
    BLOCK_FLAG_HAS_SAMPLES = 0x00100000u,
    BLOCK_FLAG_BIT24 = 0x01000000u,
};

// The extra argument of BLOCK_EVENT_FUNCTION_CALL.
struct FunctionCallRecord {
    int32_t functionId;
    void* data;
};

// A matrix variable's data block, owned by the host; the slot's first word points at it.
// Elements follow the two counts row by row.
struct VarArrayBlock {
    int32_t rows;
    int32_t cols;
};

// Filled by kivGetVarArrayAccessData and, optionally, by kivResizeVarArray.
struct VarArrayAccessData {
    int32_t host;  // non-zero for a usable matrix; otherwise the host's own
    int32_t rows;
    int32_t cols;
    int32_t elementSize;
    void* elements;
};

// A record whose value a plug-in resets by its kind (ResetValueByKind): only the kind word and
// the double are fixed; what lies between belongs to whoever passes the record.
struct KindValueRecord {
    int32_t kind;
    int32_t unspecified[5];
    double value;
};

// The one export of every plug-in.
using BlockEntryPoint = int32_t (*)(uint32_t event, BlockRecord* record, void* extra);

}  // extern "C"

// Element data of a matrix block begins right behind the two counts.
inline constexpr std::size_t VarArrayBlockHeaderSize = 8;
// Every variable of a matrix type takes this many bytes in the variable area.
inline constexpr std::size_t MatrixSlotSize = 8;

inline constexpr int NewerServiceCount = 551;
inline constexpr int OlderServiceCount = 542;

// Layouts that are the same on every width.
static_assert(sizeof(VarArrayBlock) == VarArrayBlockHeaderSize);
static_assert(offsetof(VarArrayBlock, rows) == 0 && offsetof(VarArrayBlock, cols) == 4);
static_assert(offsetof(FunctionCallRecord, functionId) == 0);
static_assert(offsetof(VarArrayAccessData, host) == 0);
static_assert(offsetof(KindValueRecord, kind) == 0 && offsetof(KindValueRecord, value) == 24);
// The slot's first word is the pointer to the data block; it must fit on every width.
static_assert(sizeof(VarArrayBlock*) <= MatrixSlotSize);

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(BlockRecord, varArea) == 0);
static_assert(offsetof(BlockRecord, modelObject) == 4);
static_assert(offsetof(BlockRecord, block) == 8);
static_assert(offsetof(BlockRecord, unused1) == 12);
static_assert(offsetof(BlockRecord, unused2) == 16);
static_assert(offsetof(BlockRecord, flags) == 20);
static_assert(sizeof(BlockRecord) == 24);
static_assert(offsetof(FunctionCallRecord, data) == 4);
static_assert(sizeof(FunctionCallRecord) == 8);
static_assert(offsetof(VarArrayAccessData, rows) == 4);
static_assert(offsetof(VarArrayAccessData, cols) == 8);
static_assert(offsetof(VarArrayAccessData, elementSize) == 12);
static_assert(offsetof(VarArrayAccessData, elements) == 16);
static_assert(sizeof(VarArrayAccessData) == 20);
static_assert(sizeof(VarArrayBlock*) == 4);
static_assert(sizeof(KindValueRecord) == 32);
#endif

// ---- Matrix block elements --------------------------------------------------------------------
// Elements follow a block's two counts, contiguous and row-major; reach them only through these.
inline unsigned char* VarArrayElements(VarArrayBlock* block) {
    return reinterpret_cast<unsigned char*>(block + 1);
}
inline const unsigned char* VarArrayElements(const VarArrayBlock* block) {
    return reinterpret_cast<const unsigned char*>(block + 1);
}
