// Row and column arithmetic of the models is signed 32-bit and wraps the way the 32-bit target's
// does: a count past the largest one comes out negative, and the host refuses it, instead of the
// addition being undefined.
#pragma once

#include <cstdint>

inline int32_t WrappingAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
