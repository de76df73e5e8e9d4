// Mistakes in a diagram or in a file it names, and how their texts are shown in a message.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "host/HostError.h"

namespace host {

// A mistake in the diagram or a file it names: "FILE:LINE: what", or "FILE: what" when the
// mistake is the file as a whole (it cannot be read, it is a folder) and no line applies.
class DiagramError : public HostError {
public:
    DiagramError(const std::filesystem::path& file, int line, const std::string& what);
};

// Length of the well-formed UTF-8 sequence (no surrogates, no overlong forms) at the start of
// `text`, or 0.
std::size_t Utf8Length(std::string_view text);
// `text` as a message may show it: control characters, NUL and bytes that are not UTF-8 as \xNN,
// so that nothing a file holds can garble a terminal.
std::string EscapedText(std::string_view text);
// The same, cut after about `limit` bytes of the original, "..." marking the cut.
std::string CutText(std::string_view text, std::size_t limit = 48);
// CutText in double quotes.
std::string ShownText(std::string_view text, std::size_t limit = 48);

}  // namespace host
