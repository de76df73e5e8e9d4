#include <gtest/gtest.h>

#include <cfenv>

#include "platform/FloatControl.h"
#include "platform/Module.h"
#include "platform/TickCount.h"

namespace {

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
    EXPECT_EQ(platform::PendingSseExceptions(), 0u);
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

}  // namespace
