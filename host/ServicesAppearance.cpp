// A block's text rectangle and its font, kept by the host per block. A font text is
// "FACE,HEIGHT,WEIGHT,ITALIC"; the face may hold anything but a comma.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "abi/HostServices.h"
#include "host/CallLog.h"
#include "host/Host.h"
#include "host/Ledger.h"

using host::RecordCall;

namespace {

// Copies the fields that both records' sizes cover, never the size itself: the caller's record
// may be older and shorter than the host's.
void CopyRect(BlockTextRectParams& to, const BlockTextRectParams& from, int32_t callerSize) {
    // A negative size counts as 0; cast directly to size_t it would become huge and pass for a
    // full record.
    const std::size_t limit = callerSize > 0 ? static_cast<std::size_t>(callerSize) : 0;
    const std::size_t end = limit < sizeof(BlockTextRectParams) ? limit : sizeof(BlockTextRectParams);
    // With a size of 12, bytes 4 to 11 are copied; a size of 4 or less leaves nothing beyond the
    // size field to copy.
    if (end <= sizeof(int32_t)) return;
    std::memcpy(reinterpret_cast<char*>(&to) + sizeof(int32_t), reinterpret_cast<const char*>(&from) + sizeof(int32_t),
                end - sizeof(int32_t));
}

// A font record is taken whole or not at all, unlike the rectangle: a shorter one is refused, and
// of a longer one only the part the host knows is used.
bool CoversFont(const BlockFontRecord* font) {
    return font != nullptr && font->size >= static_cast<int32_t>(sizeof(BlockFontRecord));
}

// Moves p past the number only on success. strtol clamps on overflow, so the range test also
// refuses numbers too long for a long.
bool ParseInt(const char*& p, int32_t& value) {
    char* end = nullptr;
    const long parsed = std::strtol(p, &end, 10);
    if (end == p || parsed < -100000 || parsed > 100000) return false;
    value = static_cast<int32_t>(parsed);
    p = end;
    return true;
}

}  // namespace

extern "C" int32_t kivGetBlockTextRectParams(KivHandle block, BlockTextRectParams* params, BlockFontRecord* font) {
    RecordCall("kivGetBlockTextRectParams", block, static_cast<const void*>(params), static_cast<const void*>(font));
    host::HostBlock* found = host::Host::Instance().FindBlock(block);
    if (found == nullptr || params == nullptr) return 0;
    // The setter leaves this pointer null, so it is aimed at the host's own string before each
    // copy out.
    found->textRect.text = found->rectText.c_str();
    CopyRect(*params, found->textRect, params->size);
    if (CoversFont(font)) std::memcpy(font, &found->font, sizeof(BlockFontRecord));
    return 1;
}

extern "C" int32_t kivSetBlockTextRectParams(KivHandle block, const BlockTextRectParams* params,
                                             const BlockFontRecord* font, int32_t redraw) {
    RecordCall("kivSetBlockTextRectParams", block, params != nullptr ? params->text : nullptr, redraw);
    host::HostBlock* found = host::Host::Instance().FindBlock(block);
    if (found == nullptr || params == nullptr) return 0;
    BlockTextRectParams copy = found->textRect;
    CopyRect(copy, *params, params->size);
    // The text is the caller's and is released after the call: keep a copy.
    found->rectText = copy.text != nullptr ? copy.text : "";
    copy.text = nullptr;
    found->textRect = copy;
    if (CoversFont(font)) {
        found->font = *font;
        // The caller's record may be longer than the host's, but only the host's part is stored,
        // so the stored size must say so.
        found->font.size = sizeof(BlockFontRecord);
        found->font.faceName[sizeof found->font.faceName - 1] = '\0';
    }
    return 1;
}

extern "C" char* kivStructToFontText(const BlockFontRecord* font, int32_t flags) {
    RecordCall("kivStructToFontText", static_cast<const void*>(font), flags);
    if (!CoversFont(font)) return nullptr;
    // A face name that fills its array has no terminating zero, so the length is bounded by the
    // array.
    const std::string face(font->faceName, strnlen(font->faceName, sizeof font->faceName));
    return host::DuplicateText(face + "," + std::to_string(font->height) + "," + std::to_string(font->weight) + "," +
                               std::to_string(font->italic));
}

extern "C" int32_t kivFontTextToStruct(const char* text, int32_t flags, BlockFontRecord* font) {
    RecordCall("kivFontTextToStruct", text, flags);
    if (text == nullptr || !CoversFont(font)) return 0;
    const char* comma = std::strchr(text, ',');
    // The face must be shorter than the array, which leaves room for its zero.
    if (comma == nullptr || comma == text || static_cast<std::size_t>(comma - text) >= sizeof font->faceName) return 0;
    BlockFontRecord parsed{};
    const char* p = comma + 1;
    // "Sans,-12,400,0" gives -12, 400 and 0. A missing comma stops the chain before p is read past
    // the end, and anything after the third number is refused.
    if (!ParseInt(p, parsed.height) || *p++ != ',' || !ParseInt(p, parsed.weight) || *p++ != ',' ||
        !ParseInt(p, parsed.italic) || *p != '\0')
        return 0;
    std::memcpy(parsed.faceName, text, static_cast<std::size_t>(comma - text));
    // The caller's record is written only here, after the whole text has parsed, and keeps its own
    // size.
    parsed.size = font->size;
    std::memcpy(font, &parsed, sizeof parsed);
    return 1;
}
