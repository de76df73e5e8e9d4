// The host's records of a block's look: the text rectangle it may draw the block as, the font of
// that text, and the drawing rectangle handed over with the draw event. Only the fields named here
// are read or written by the plug-ins; the rest belongs to the host.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Filled by kivGetBlockTextRectParams and applied by kivSetBlockTextRectParams; the caller sets
// size before every read.
struct BlockTextRectParams {
    int32_t size;
    int32_t textFlag;  // the host's; written as 1 when a whole rectangle is given
    const char* text;  // on reading lent by the host, on writing the caller's
    int32_t horzAlign;
    int32_t vertAlign;
    int32_t frameOn;
    int32_t frameWidth;
    int32_t frameFlag;  // the host's; written as 1 with textFlag
    int32_t frameColor;
    int32_t fillOn;
    int32_t fillColor;
    int32_t hostReserved;
};

// The rectangle's font. Plug-ins only set the size and convert the record to and from a font
// text; the host's own fields follow.
struct BlockFontRecord {
    int32_t size;
    int32_t height;
    int32_t weight;
    int32_t italic;
    char faceName[280];
};

// The extra of the draw event: the block's drawing rectangle among the host's fields.
struct DrawRecord {
    int32_t hostReserved[7];
    int32_t left;
    int32_t top;
    int32_t width;
    int32_t height;
};

}  // extern "C"

static_assert(sizeof(BlockFontRecord) == 296);
static_assert(offsetof(DrawRecord, left) == 28 && offsetof(DrawRecord, top) == 32);
static_assert(offsetof(DrawRecord, width) == 36 && offsetof(DrawRecord, height) == 40);
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(BlockTextRectParams) == 48);
static_assert(offsetof(BlockTextRectParams, textFlag) == 4);
static_assert(offsetof(BlockTextRectParams, text) == 8);
static_assert(offsetof(BlockTextRectParams, horzAlign) == 12);
static_assert(offsetof(BlockTextRectParams, vertAlign) == 16);
static_assert(offsetof(BlockTextRectParams, frameOn) == 20);
static_assert(offsetof(BlockTextRectParams, frameWidth) == 24);
static_assert(offsetof(BlockTextRectParams, frameFlag) == 28);
static_assert(offsetof(BlockTextRectParams, frameColor) == 32);
static_assert(offsetof(BlockTextRectParams, fillOn) == 36);
static_assert(offsetof(BlockTextRectParams, fillColor) == 40);
static_assert(offsetof(BlockTextRectParams, hostReserved) == 44);
#endif
