#include "platform/TickCount.h"

#include <dlfcn.h>

#include <ctime>

#include "platform/ProcessClock.h"

namespace platform {
namespace {

// A module whose process keeps no clock (no host executable exports one) reads the coarse
// monotonic clock, which costs no system call either, only at a resolution of a few milliseconds.
uint32_t CoarseTicks() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

ProcessClock* FindProcessClock() {
    if (auto getter = reinterpret_cast<ProcessClockGetter>(dlsym(RTLD_DEFAULT, ProcessClockExport)))
        if (ProcessClock* clock = getter()) return clock;
    static ProcessClock own;
    own.real = &CoarseTicks;
    own.source.store(&CoarseTicks, std::memory_order_relaxed);
    return &own;
}

ProcessClock& Clock() {
    static ProcessClock* const clock = FindProcessClock();
    return *clock;
}

}  // namespace

std::atomic<ProcessClock*> detail::moduleClock{nullptr};

const ProcessClock& detail::FindModuleClock() {
    ProcessClock& clock = Clock();
    moduleClock.store(&clock, std::memory_order_release);
    return clock;
}

uint32_t detail::FirstTickCount() {
    FindModuleClock();
    return GetTickCount();
}

uint32_t MonotonicTicks() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

void SetTickSource(TickSource source) {
    ProcessClock& clock = Clock();
    clock.source.store(source != nullptr ? source : clock.real, std::memory_order_relaxed);
}

}  // namespace platform
