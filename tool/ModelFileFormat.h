// The model file as this tool writes it: the block family's template, with its placeholder line
// replaced by the block's function texts, each between a begin and an end marker line and each of
// its lines behind a prefix, so that reading them back gives every text byte for byte.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "abi/ModelRecords.h"

namespace z91tool {

inline constexpr std::string_view PlaceholderLine = "//@Z91 FUNCTIONS";
inline constexpr std::string_view MarkerPrefix = "//@Z91";
inline constexpr std::string_view BeginMarker = "//@Z91 BEGIN";
inline constexpr std::string_view EndMarker = "//@Z91 END";
inline constexpr std::string_view LinePrefix = "//|";
// The most a model file may hold (abi/ModelRecords.h).
using ::MaxModelFileBytes;

// Why a text cannot be embedded: NUL or CR bytes, or a line that reads as a marker. Empty when it
// can.
std::string RefusalOf(std::string_view modelText);

// The template with its one placeholder line replaced by the texts. Nothing when the template has
// no placeholder line or more than one, or another line that reads as a marker, or a text is
// refused.
std::optional<std::string> Render(std::string_view templateText, const std::vector<std::string>& texts);

// The embedded texts in order; an empty list for a file without any; nothing for a file whose
// markers do not pair up or whose embedded lines lack the prefix.
std::optional<std::vector<std::string>> Extract(std::string_view modelFile);

}  // namespace z91tool
