// A millisecond tick counter in the manner of the Windows one: 32 bits, wrapping, monotonic, one
// for the whole process, and read from memory rather than by asking the kernel, so that a loop may
// read it after every small piece of work.
#pragma once

#include <cstdint>

namespace platform {

uint32_t GetTickCount();

// Replaces the clock that every module of the process reads: the host's runs and the tests use a
// fake one so that time-outs are reproducible. Null restores the real clock.
using TickSource = uint32_t (*)();
void SetTickSource(TickSource source);

}  // namespace platform
