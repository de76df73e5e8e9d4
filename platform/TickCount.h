// A millisecond tick counter in the manner of the Windows one: 32 bits, wrapping, monotonic, one
// for the whole process, and read from memory rather than by asking the kernel, so that a loop may
// read it after every small piece of work.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

using TickSource = uint32_t (*)();

// The one clock of a process. The executable that hosts the plug-ins keeps it (as the operating
// system keeps the tick count of a Windows process in memory that every module reads) and exports
// it (platform/ProcessClock.h); every module finds it there, so that a clock the host replaces is
// the clock every plug-in reads.
struct ProcessClock {
    // Milliseconds of the monotonic clock, kept current by a thread of the process.
    std::atomic<uint32_t> ticks{0};
    // When set, read instead of ticks.
    std::atomic<TickSource> source{nullptr};
    // What SetTickSource(nullptr) returns to: null for ticks, or a clock of its own for a module
    // whose process keeps no clock.
    TickSource real = nullptr;
};

namespace detail {
// The clock this module reads, once its first reading has found it.
extern std::atomic<ProcessClock*> moduleClock;
// Finds the clock and keeps it in moduleClock.
const ProcessClock& FindModuleClock();
// Finds the clock, then reads it.
uint32_t FirstTickCount();
}  // namespace detail

// Inline: a reading is a few loads from memory, without even a call.
inline uint32_t GetTickCount() {
    const ProcessClock* clock = detail::moduleClock.load(std::memory_order_acquire);
    if (clock == nullptr) return detail::FirstTickCount();
    if (const TickSource source = clock->source.load(std::memory_order_relaxed)) return source();
    return clock->ticks.load(std::memory_order_relaxed);
}

// For a loop that reads the clock after every small piece of work: the clock as it stands when the
// reader is made, so that a reading is one load from memory. A source set while the reader lives
// is not seen until the next reader.
class TickReader {
public:
    TickReader() {
        const ProcessClock* clock = detail::moduleClock.load(std::memory_order_acquire);
        if (clock == nullptr) clock = &detail::FindModuleClock();
        source_ = clock->source.load(std::memory_order_relaxed);
        ticks_ = &clock->ticks;
    }
    uint32_t Now() const { return source_ == nullptr ? ticks_->load(std::memory_order_relaxed) : source_(); }

private:
    TickSource source_;
    const std::atomic<uint32_t>* ticks_;
};

// The monotonic clock in milliseconds, truncated to 32 bits (it wraps every 49.7 days).
uint32_t MonotonicTicks();

// Replaces the clock that every module of the process reads: the host's runs and the tests use a
// fake one so that time-outs are reproducible. Null restores the real clock.
void SetTickSource(TickSource source);

}  // namespace platform
