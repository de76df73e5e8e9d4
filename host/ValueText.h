// Block variable values as text: how a diagram run writes them to CSV and reads them from input
// series. Doubles are written in the shortest form that reads back to the same bits, so a CSV
// can be compared byte for byte and fed back in without drift.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// A scalar value already laid out for one variable type, ready to copy into a variable area.
struct ScalarBytes {
    unsigned char bytes[8] = {};
    int width = 0;
};

// Shortest round-trip text; "nan" (any sign or payload), "inf", "-inf".
std::string FormatDouble(double value);
// The value at address for a scalar type letter (S, H, I, L, C or D): integers for all but D.
std::string FormatScalar(char type, const void* address);
// A matrix slot's data: one line per row, comma-separated; no data gives "".
std::string FormatMatrix(const void* slot, char elementType);

// Each answers nullopt and says why in `why` when the value does not fit the type.
std::optional<ScalarBytes> EncodeInteger(char type, int64_t value, std::string& why);
std::optional<ScalarBytes> EncodeDouble(char type, double value, std::string& why);
// A CSV cell: an integer for the integer types, an integer or a double (also nan, inf, -inf) for D.
std::optional<ScalarBytes> ParseScalar(char type, std::string_view text, std::string& why);

}  // namespace host
