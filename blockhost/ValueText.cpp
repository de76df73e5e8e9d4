/*
 * Turns block variable values into text and text back into bytes, with the type letter choosing
 * the path at each step. On the way out, FormatScalarTo converts single values and also the cells
 * of WriteMatrix, which gathers them in one buffer and hands it on in pieces. On the way in,
 * ParseScalar reads a cell and passes integers to EncodeInteger, which checks them against RangeOf
 * before Pack lays out the bytes. Nothing is kept between calls; a refusal is an empty optional
 * with its reason in why, which a success leaves untouched.
 */
#include "blockhost/ValueText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "abi/BlockAbi.h"
#include "abi/VariableValues.h"
#include "host/ShownText.h"

namespace blockhost {

using host::ShownText;

namespace {

// Both ends belong to the range. They are 64 bits wide so that a value can be compared before it
// is narrowed.
struct IntegerRange {
    int64_t low;
    int64_t high;
};

// The integer types and the values they hold; D is not among them.
std::optional<IntegerRange> RangeOf(char type) {
    switch (type) {
        case 'S':
        case 'L':
        case 'C':
            return IntegerRange{0, 255};
        case 'H':
            return IntegerRange{std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()};
        case 'I':
            return IntegerRange{std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
        default:
            return std::nullopt;
    }
}

// The caller's cast picks T and with it the width: an int16_t gives width 2, and the other six
// bytes stay zero.
template <class T>
ScalarBytes Pack(T value) {
    ScalarBytes out;
    StoreValue(out.bytes, value);
    out.width = sizeof(T);
    return out;
}

}  // namespace

// The results of to_chars are used without a look at their error code, because the room suffices:
// the longest int32_t takes 11 chars, the longest shortest-form double 24. No terminator is
// written.
char* FormatScalarTo(char* out, char type, const void* address) {
    char* const end = out + ScalarTextSize;
    switch (type) {
        case 'S':
        case 'L':
        case 'C':
            // An unsigned byte is written as a number, so a C value of 65 gives "65" and not a
            // letter.
            return std::to_chars(out, end, LoadValue<uint8_t>(address)).ptr;
        case 'H':
            return std::to_chars(out, end, LoadValue<int16_t>(address)).ptr;
        case 'I':
            return std::to_chars(out, end, LoadValue<int32_t>(address)).ptr;
        case 'D': {
            const auto value = LoadValue<double>(address);
            // NaN is caught here because to_chars may show its sign, as in "-nan", and equal
            // results would then differ as text. An empty special means a finite value.
            const std::string_view special = std::isnan(value)    ? "nan"
                                             : !std::isinf(value) ? ""
                                             : value > 0          ? "inf"
                                                                  : "-inf";
            if (special.empty()) return std::to_chars(out, end, value).ptr;
            return std::copy(special.begin(), special.end(), out);
        }
        default:
            return out;
    }
}

std::string FormatDouble(double value) {
    return FormatScalar('D', &value);
}

std::string FormatScalar(char type, const void* address) {
    char text[ScalarTextSize];
    return std::string(text, FormatScalarTo(text, type, address));
}

void WriteMatrix(const void* slot, char elementType, const std::function<void(std::string_view)>& write) {
    const auto* block = LoadValue<const VarArrayBlock*>(slot);
    if (block == nullptr) return;
    const int32_t rows = block->rows;
    const int32_t cols = block->cols;
    // The counts are signed and come from the block, so this test also keeps negative ones out of
    // the loops below.
    if (rows <= 0 || cols <= 0) {
        write("# " + std::to_string(rows) + "x" + std::to_string(cols) + "\n");
        return;
    }
    const char letter = elementType == 'L' ? 'L' : 'D';
    const std::size_t elementSize = letter == 'L' ? 1 : sizeof(double);
    const auto* element = reinterpret_cast<const unsigned char*>(block) + VarArrayBlockHeaderSize;
    // Big enough that a file takes few writes, small enough not to matter next to the matrix.
    constexpr std::size_t Chunk = 1 << 16;
    std::string text;
    // A cell is begun only while used is below Chunk, so at most 65535 + 32 + 1 chars are ever
    // filled.
    text.resize(Chunk + ScalarTextSize + 1);
    std::size_t used = 0;
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < cols; ++c, element += elementSize) {
            if (used >= Chunk) {
                write(std::string_view(text.data(), used));
                used = 0;
            }
            used = static_cast<std::size_t>(FormatScalarTo(text.data() + used, letter, element) - text.data());
            // In a matrix of 3 columns, cells 0 and 1 get a comma and cell 2 a line feed, in the
            // last row too.
            text[used++] = c + 1 < cols ? ',' : '\n';
        }
    }
    // Never empty: the buffer is emptied only just before another cell is added.
    write(std::string_view(text.data(), used));
}

std::optional<ScalarBytes> EncodeInteger(char type, int64_t value, std::string& why) {
    // No range check for D, but beyond 2^53 the conversion rounds: 9007199254740993 becomes
    // 9007199254740992.
    if (type == 'D') return Pack(static_cast<double>(value));
    const auto range = RangeOf(type);
    if (!range) {
        why = std::string("type ") + type + " holds no scalar value";
        return std::nullopt;
    }
    if (value < range->low || value > range->high) {
        why = std::to_string(value) + " is out of range for type " + type + " (" + std::to_string(range->low) + " to " +
              std::to_string(range->high) + ")";
        return std::nullopt;
    }
    // The range check has passed, so none of these casts changes the value.
    switch (type) {
        case 'H':
            return Pack(static_cast<int16_t>(value));
        case 'I':
            return Pack(static_cast<int32_t>(value));
        default:
            return Pack(static_cast<uint8_t>(value));
    }
}

// Integer types refuse every double, even a whole one such as 2.0; nothing is rounded to fit.
std::optional<ScalarBytes> EncodeDouble(char type, double value, std::string& why) {
    if (type == 'D') return Pack(value);
    why = std::string("a variable of type ") + type + " takes an integer, not " + FormatDouble(value);
    return std::nullopt;
}

std::optional<ScalarBytes> ParseScalar(char type, std::string_view text, std::string& why) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (type == 'D') {
        // Read as a double even when it looks like an integer: "-0" must keep its sign.
        double value = 0;
        const auto asDouble = std::from_chars(begin, end, value);
        // The end must be reached as well, since from_chars stops quietly at the first char it
        // cannot use: "1.5x" would otherwise pass as 1.5.
        if (asDouble.ec == std::errc() && asDouble.ptr == end && !text.empty()) return Pack(value);
        why = ShownText(text) + (asDouble.ec == std::errc::result_out_of_range && asDouble.ptr == end
                                     ? " is out of range for a double"
                                     : " is not a number");
        return std::nullopt;
    }
    int64_t integer = 0;
    const auto asInteger = std::from_chars(begin, end, integer);
    if (asInteger.ec == std::errc() && asInteger.ptr == end) return EncodeInteger(type, integer, why);
    why = ShownText(text) + " is not an integer" + (RangeOf(type) ? "" : " (or the type holds no scalar)");
    // This concerns only integers beyond 64 bits, such as 9223372036854775808. A smaller misfit,
    // such as 3000000000 for I, has already gone to EncodeInteger, whose message names the range.
    if (asInteger.ec == std::errc::result_out_of_range && asInteger.ptr == end)
        why = ShownText(text) + " is out of range for type " + type;
    return std::nullopt;
}

}  // namespace blockhost
