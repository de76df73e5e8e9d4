// Double to 32-bit integer conversion that never reaches the undefined cases of a plain cast.
#pragma once

#include <cstdint>

// Truncates toward zero into out and answers true when the result fits a signed 32-bit integer;
// a NaN, an infinity or a value out of range answers false and leaves out alone.
inline bool TruncateToInt32(double value, int32_t& out) {
    if (!(value > -2147483649.0 && value < 2147483648.0)) return false;
    out = static_cast<int32_t>(value);
    return true;
}
