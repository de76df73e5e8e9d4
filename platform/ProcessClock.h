// The one clock of a process. The executable that hosts the plug-ins keeps it (as the operating
// system keeps the tick count of a Windows process in memory that every module reads) and exports
// it by the name ProcessClockExport; every module finds it there, so that a clock the host replaces
// is the clock every plug-in reads.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/TickCount.h"

namespace platform {

struct ProcessClock {
    // Milliseconds of the monotonic clock, kept current by a thread of the process.
    std::atomic<uint32_t> ticks{0};
    // When set, read instead of ticks.
    std::atomic<TickSource> source{nullptr};
    // What SetTickSource(nullptr) returns to: null for ticks, or a clock of its own for a module
    // whose process keeps no clock.
    TickSource real = nullptr;
};

inline constexpr char ProcessClockExport[] = "PlatformProcessClock";
using ProcessClockGetter = ProcessClock* (*)();

// The monotonic clock in milliseconds, truncated to 32 bits (it wraps every 49.7 days).
uint32_t MonotonicTicks();

}  // namespace platform
