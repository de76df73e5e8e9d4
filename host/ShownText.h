// How a text taken from a file is shown in a message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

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
