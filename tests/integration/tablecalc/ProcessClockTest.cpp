// The clock a tabulator loaded as a plug-in reads is the process's one, which the host may replace:
// the time cut of its table builder and its Elapsed output follow the host's clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host/Host.h"
#include "platform/TickCount.h"
#include "tests/BlockVariable.h"
#include "tests/HostFixture.h"

namespace {

uint32_t stuckAt = 0;
uint32_t jumping = 0;

class ProcessClockTest : public HostFixture {
protected:
    void TearDown() override {
        platform::SetTickSource(nullptr);
        HostFixture::TearDown();
    }

    // Builds x from 0 to 2500 in steps of 1 (2501 points, 1000 a step unless the clock cuts the
    // portion) and answers Progress and Elapsed after the first step.
    static std::pair<double, double> FirstStep() {
        host::Host& host = host::Host::Instance();
        host::HostBlock& block =
            host.CreateBlock(host.LoadPlugin(std::string(KIV_PLUGIN_DIR) + "/tabulator9.so"), "tab");
        SetVariable<double>(block, "Arg_min", 0.0);
        SetVariable<double>(block, "Arg_max", 2500.0);
        SetVariable<double>(block, "Arg_step", 1.0);
        for (const char* p : {"y", "a", "b", "k"}) SetVariable<double>(block, p, 1.0);
        SetVariable<double>(block, "c", 0.0);
        SetVariable<uint8_t>(block, "Permissions_changed", 1);
        host.SendEvent(block, BLOCK_EVENT_CALCULATE);
        const double progress = GetVariable<double>(block, "Progress");
        const double elapsed = GetVariable<double>(block, "Elapsed");
        host.DestroyBlock(block.handle);
        return {progress, elapsed};
    }
};

TEST_F(ProcessClockTest, AStuckClockLetsAWholePortionThroughAndMeasuresNoTime) {
    stuckAt = 0xFFFFF000u;
    platform::SetTickSource([] { return stuckAt; });
    const auto [progress, elapsed] = FirstStep();
    EXPECT_DOUBLE_EQ(progress, 1000.0 / 2501.0);
    EXPECT_EQ(elapsed, 0.0);
}

TEST_F(ProcessClockTest, AClockThatJumpsCutsThePortionShortAndShowsInElapsed) {
    // Every reading is 2.5 s after the one before, across the 32-bit wrap.
    jumping = 0xFFFFF000u;
    platform::SetTickSource([] { return jumping += 2500u; });
    const auto [progress, elapsed] = FirstStep();
    EXPECT_GT(progress, 0.0);
    EXPECT_LT(progress, 1000.0 / 2501.0);
    EXPECT_GE(elapsed, 2.5);
    EXPECT_EQ(elapsed, static_cast<double>(static_cast<int64_t>(elapsed / 2.5)) * 2.5);
}

}  // namespace
