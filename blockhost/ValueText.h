// Block variable values as text: how a diagram run writes them to CSV and reads them from input
// series. Doubles are written in the shortest form that reads back to the same bits, so a CSV
// can be compared byte for byte and fed back in without drift.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace blockhost {

// A scalar value already laid out for one variable type, ready to copy into a variable area.
struct ScalarBytes {
    unsigned char bytes[8] = {};
    int width = 0;
};

// Room that FormatScalarTo needs for any value.
inline constexpr std::size_t ScalarTextSize = 32;

// Writes the value at address for a scalar type letter (S, H, I, L, C or D) at `out`, which has
// ScalarTextSize chars of room, and answers the end: integers for all but D; doubles in the
// shortest round-trip text, "nan" (any sign or payload), "inf", "-inf". Unknown letters write
// nothing.
char* FormatScalarTo(char* out, char type, const void* address);
std::string FormatDouble(double value);
std::string FormatScalar(char type, const void* address);

// A matrix slot's data as CSV, handed to `write` in pieces so that a large matrix is never held
// as one text: one line per row, comma-separated. No data gives no text at all; a matrix without
// elements gives the one line "# ROWSxCOLS", so that 0x0, 0xN and Nx0 stay apart.
void WriteMatrix(const void* slot, char elementType, const std::function<void(std::string_view)>& write);

// Each answers nullopt and says why in `why` when the value does not fit the type.
std::optional<ScalarBytes> EncodeInteger(char type, int64_t value, std::string& why);
std::optional<ScalarBytes> EncodeDouble(char type, double value, std::string& why);
// A CSV cell: an integer for the integer types, an integer or a double (also nan, inf, -inf) for D.
std::optional<ScalarBytes> ParseScalar(char type, std::string_view text, std::string& why);

}  // namespace blockhost
