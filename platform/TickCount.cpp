#include "platform/TickCount.h"

#include <ctime>

namespace platform {
namespace {

uint32_t MonotonicTicks() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);  // wraps like the original, every ~49.7 days
}

TickSource currentSource = &MonotonicTicks;

}  // namespace

uint32_t GetTickCount() {
    return currentSource();
}

void SetTickSource(TickSource source) {
    currentSource = source != nullptr ? source : &MonotonicTicks;
}

}  // namespace platform
