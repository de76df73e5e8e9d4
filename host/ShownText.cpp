/*
 * Turns raw bytes into printable text in layers. ShownText quotes what CutText returns, CutText
 * passes the part it keeps to EscapedText, and EscapedText asks Utf8Length whether a whole
 * character starts at a byte of 0x80 or above. No state is kept between calls.
 */
#include "host/ShownText.h"

namespace host {

std::size_t Utf8Length(std::string_view text) {
    if (text.empty()) return 0;
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // E0 80 80 would spell 0 in three bytes, so the second byte must start at A0.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        // F4 90 would lie beyond U+10FFFF, the last code point.
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return length;
}

std::string EscapedText(std::string_view text) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c >= 0x80) {
            if (const std::size_t length = Utf8Length(text.substr(at))) {
                shown.append(text.substr(at, length));
                at += length;
                continue;
            }
        } else if (c >= 0x20 && c != 0x7F) {
            shown += static_cast<char>(c);
            ++at;
            continue;
        }
        // Only one byte is escaped before the scan resumes: E2 41 gives \xE2A.
        shown += "\\x";
        shown += Hex[c >> 4];
        shown += Hex[c & 0xF];
        ++at;
    }
    return shown;
}

std::string CutText(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return EscapedText(text);
    // Cut on a character's first byte, so that the cut itself makes no broken sequence.
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    // The limit counts bytes before escaping, so 48 kept NULs become 192 characters plus the dots.
    return EscapedText(text.substr(0, cut)) + "...";
}

std::string ShownText(std::string_view text, std::size_t limit) {
    return "\"" + CutText(text, limit) + "\"";
}

}  // namespace host
