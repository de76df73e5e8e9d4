// A millisecond tick counter in the manner of the Windows one: 32 bits, wrapping, monotonic.
#pragma once

#include <cstdint>

namespace platform {

uint32_t GetTickCount();

// Tests replace the clock to drive time-outs deterministically; null restores the real one.
using TickSource = uint32_t (*)();
void SetTickSource(TickSource source);

}  // namespace platform
