// The process's clock, kept by the executable that hosts the plug-ins and exported to them (the
// name is in every host executable's list of exports).
#include "platform/ProcessClock.h"

#include <chrono>
#include <thread>

namespace {

platform::ProcessClock* StartProcessClock() {
    // Never destroyed: the thread that keeps it runs until the process ends, and modules may read
    // it while the process exits.
    auto* clock = new platform::ProcessClock();
    clock->ticks.store(platform::MonotonicTicks(), std::memory_order_relaxed);
    std::thread([clock] {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            clock->ticks.store(platform::MonotonicTicks(), std::memory_order_relaxed);
        }
    }).detach();
    return clock;
}

}  // namespace

extern "C" platform::ProcessClock* PlatformProcessClock() {
    // Started on the first reading, so that a process that never reads the clock runs no thread.
    static platform::ProcessClock* const clock = StartProcessClock();
    return clock;
}
