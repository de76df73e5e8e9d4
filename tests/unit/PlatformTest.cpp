#include <gtest/gtest.h>

#include <cfenv>
#include <chrono>
#include <thread>

#include "platform/FloatControl.h"
#include "platform/Module.h"
#include "platform/TickCount.h"

namespace {

// The hardware's own bit positions, spelt out here so that a wrong constant in the header cannot
// agree with itself: all six exception masks and all six pending flags, the denormal one included.
constexpr uint16_t AllX87Masks = 0x003F;
constexpr uint32_t AllSseMasks = 0x1F80;
constexpr uint32_t AllSseFlags = 0x003F;

TEST(ModuleTest, FindsNamesThatTheProgramExportsAndNothingElse) {
    platform::ModuleHandle program = platform::GetModuleHandleA(nullptr);
    ASSERT_NE(program, nullptr);
    EXPECT_NE(platform::GetProcAddress(program, "kivAllocate"), nullptr);
    EXPECT_EQ(platform::GetProcAddress(program, "kivNoSuchService"), nullptr);
    EXPECT_EQ(platform::GetProcAddress(nullptr, "kivAllocate"), nullptr);
    EXPECT_EQ(platform::GetModuleHandleA("other.dll"), nullptr);
}

TEST(FloatControlTest, MaskedScopeMasksEverythingThenRestoresOnlyTheMasks) {
    std::feclearexcept(FE_ALL_EXCEPT);
    feenableexcept(FE_DIVBYZERO);
    const platform::FloatControlState before = platform::ReadFloatControl();
    {
        platform::MaskedFloatScope masked;
        const platform::FloatControlState inside = platform::ReadFloatControl();
        EXPECT_EQ(inside.x87Control & platform::X87ExceptionMasks, platform::X87ExceptionMasks);
        EXPECT_EQ(inside.mxcsr & platform::SseExceptionMasks, platform::SseExceptionMasks);
        volatile double zero = 0.0;
        volatile double result = 1.0 / zero;  // would trap if unmasked
        (void)result;
        EXPECT_NE(platform::PendingSseExceptions(), 0u);
    }
    const platform::FloatControlState after = platform::ReadFloatControl();
    EXPECT_EQ(after.x87Control, before.x87Control);
    EXPECT_EQ(after.mxcsr, before.mxcsr);
    EXPECT_EQ(platform::PendingSseExceptions(), 0u);
    fedisableexcept(FE_ALL_EXCEPT);
}

TEST(FloatControlTest, ClearsTheDenormalFlagToo) {
    platform::FloatControlState state = platform::ReadFloatControl();
    state.mxcsr |= 0x0002;  // denormal operand flag, which feclearexcept does not know
    platform::WriteFloatControl(state);
    { platform::MaskedFloatScope masked; }
    EXPECT_EQ(platform::ReadFloatControl().mxcsr & AllSseFlags, 0u);
}

// The host's state on entry, what the event does, and what the host must find afterwards: its own
// mask bits, every other control bit as the event left it, and nothing pending in either unit.
class MaskedFloatScopeTest : public ::testing::Test {
protected:
    void TearDown() override { std::fesetenv(FE_DFL_ENV); }
};

enum class Inside { Nothing, SseDivision, X87Division, RoundUpward };

void Perform(Inside action) {
    volatile double zero = 0.0;
    volatile long double longZero = 0.0L;
    switch (action) {
        case Inside::Nothing:
            break;
        case Inside::SseDivision: {
            volatile double result = 1.0 / zero;
            (void)result;
            break;
        }
        case Inside::X87Division: {
            volatile long double result = 1.0L / longZero;
            (void)result;
            break;
        }
        case Inside::RoundUpward:
            std::fesetround(FE_UPWARD);
            break;
    }
}

TEST_F(MaskedFloatScopeTest, HandsBackTheHostsMasksAndNothingPending) {
    // Rounding control: x87 control word bits 10-11, MXCSR bits 13-14; "upward" is 0b10 in both.
    constexpr uint16_t X87Rounding = 0x0C00;
    constexpr uint32_t SseRounding = 0x6000;
    struct Case {
        const char* name;
        int unmasked;       // exceptions the host has unmasked
        int pendingBefore;  // flags the host left pending (masked ones only)
        Inside inside;
    };
    const Case cases[] = {
        {"host masks all, event raises nothing", 0, 0, Inside::Nothing},
        {"host masks all, SSE division by zero", 0, 0, Inside::SseDivision},
        {"host masks all, flags pending before", 0, FE_INEXACT | FE_UNDERFLOW, Inside::Nothing},
        {"host unmasks, x87 division by zero", FE_DIVBYZERO | FE_INVALID, 0, Inside::X87Division},
        {"host unmasks, event rounds upward", FE_DIVBYZERO, FE_INEXACT, Inside::RoundUpward},
        // Last: with "inexact" unmasked, almost any arithmetic of the test itself would trap.
        {"host unmasks every exception", FE_ALL_EXCEPT, 0, Inside::Nothing},
    };
    for (const Case& c : cases) {
        std::fesetenv(FE_DFL_ENV);
        feenableexcept(c.unmasked);
        if (c.pendingBefore != 0) std::feraiseexcept(c.pendingBefore);
        const platform::FloatControlState before = platform::ReadFloatControl();
        {
            platform::MaskedFloatScope masked;
            const platform::FloatControlState inside = platform::ReadFloatControl();
            EXPECT_EQ(inside.x87Control & AllX87Masks, AllX87Masks) << c.name;
            EXPECT_EQ(inside.mxcsr & AllSseMasks, AllSseMasks) << c.name;
            Perform(c.inside);
        }
        const platform::FloatControlState after = platform::ReadFloatControl();
        platform::FloatControlState expected = before;
        expected.mxcsr &= ~AllSseFlags;
        if (c.inside == Inside::RoundUpward) {
            expected.x87Control = static_cast<uint16_t>((expected.x87Control & ~X87Rounding) | 0x0800);
            expected.mxcsr = (expected.mxcsr & ~SseRounding) | 0x4000;
        }
        EXPECT_EQ(after.x87Control, expected.x87Control) << c.name;
        EXPECT_EQ(after.mxcsr, expected.mxcsr) << c.name;
        EXPECT_EQ(platform::PendingSseExceptions(), 0u) << c.name;
        EXPECT_EQ(platform::PendingX87Exceptions(), 0u) << c.name;
    }
}

uint32_t fakeNow = 0;
uint32_t FakeTicks() {
    return fakeNow;
}

TEST(TickCountTest, CanBeReplacedAndWrapsAt32Bits) {
    platform::SetTickSource(&FakeTicks);
    fakeNow = 0xFFFFFFF0u;
    const uint32_t start = platform::GetTickCount();
    fakeNow += 0x20;  // wraps
    EXPECT_EQ(platform::GetTickCount() - start, 0x20u);
    platform::SetTickSource(nullptr);
    const uint32_t a = platform::GetTickCount();
    const uint32_t b = platform::GetTickCount();
    EXPECT_LE(b - a, 1000u);
}

// A reader takes the clock as it stands when it is made: the source set then, read at every
// reading, or the real counter.
TEST(TickCountTest, AReaderReadsTheClockAsItStoodWhenMade) {
    platform::SetTickSource(&FakeTicks);
    fakeNow = 5;
    const platform::TickReader faked;
    EXPECT_EQ(faked.Now(), 5u);
    fakeNow = 7;
    EXPECT_EQ(faked.Now(), 7u);
    platform::SetTickSource(nullptr);
    EXPECT_EQ(faked.Now(), 7u) << "a source set or cleared later is for the next reader";
    const platform::TickReader real;
    const uint32_t a = platform::GetTickCount();
    const uint32_t b = real.Now();
    EXPECT_LE(b - a, 1000u);
}

// Milliseconds, as the host's time-outs and the builders' elapsed times take them: over a wait of
// at least 300 ms the clock moves on by about as much, never by more than the time that passed
// (less a second for a keeper thread that a busy machine holds up).
TEST(TickCountTest, TheRealClockCountsMilliseconds) {
    using std::chrono::steady_clock;
    platform::SetTickSource(nullptr);
    const steady_clock::time_point since = steady_clock::now();
    const uint32_t start = platform::GetTickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    uint32_t moved = platform::GetTickCount() - start;
    while (moved < 250 && steady_clock::now() - since < std::chrono::seconds(10)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        moved = platform::GetTickCount() - start;
    }
    const auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - since).count();
    EXPECT_GE(moved, 250u);
    EXPECT_LE(moved, static_cast<uint64_t>(passed) + 1000u);
}

// The real clock is a counter that the process keeps current, not a value read once.
TEST(TickCountTest, TheRealClockMovesOn) {
    platform::SetTickSource(nullptr);
    const uint32_t start = platform::GetTickCount();
    // The thread that keeps it may wait for a busy machine: give it seconds, not milliseconds.
    for (int wait = 0; wait < 500 && platform::GetTickCount() == start; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_NE(platform::GetTickCount(), start);
}

}  // namespace
