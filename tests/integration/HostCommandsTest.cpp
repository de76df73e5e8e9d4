// Commands that plug-ins ask the host for wait until the outermost event has returned, however
// deeply events nest; hints belong to the block whose event set them.
#include <gtest/gtest.h>

#include <vector>

#include "host/BlockModels.h"
#include "tests/integration/PluginFixture.h"

namespace {

using host::Host;
using host::HostBlock;

class HostCommandsTest : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        *Host::Instance().RegisterGlobalInt(QueueCommandName) = 1;
    }
    void TearDown() override {
        *Host::Instance().RegisterGlobalInt(QueueCommandName) = 0;
        Host::Instance().SetMessageSink(nullptr);
        host::ForgetExecutedCommands();
        PluginTest::TearDown();
    }
};

// What the message-box sink saw of the queue while the probe's event still ran.
struct Observed {
    std::vector<std::size_t> executedDuringEvents;
    HostBlock* nested = nullptr;  // sent a step from inside the first block's box
};
Observed observed;

void NestOnce(const host::MessageBoxRecord& /*box*/) {
    observed.executedDuringEvents.push_back(host::ExecutedCommands().size());
    if (HostBlock* nested = std::exchange(observed.nested, nullptr)) {
        Host::Instance().SendEvent(*nested, BLOCK_EVENT_CALCULATE);
        // The nested event is over, the outer one is not.
        observed.executedDuringEvents.push_back(host::ExecutedCommands().size());
    }
}

TEST_F(HostCommandsTest, QueuedCommandsAreCarriedOutOnlyAfterTheOutermostEventReturns) {
    HostBlock& outer = Host::Instance().CreateBlock(LoadProbe("probecalc"), "outer");
    HostBlock& inner = Host::Instance().CreateBlock(LoadProbe("probecalc"), "inner");
    observed = {};
    observed.nested = &inner;
    Host::Instance().SetMessageSink(NestOnce);

    Host::Instance().SendEvent(outer, BLOCK_EVENT_CALCULATE);
    EXPECT_EQ(observed.executedDuringEvents, (std::vector<std::size_t>{0, 0, 0}));
    ASSERT_EQ(host::ExecutedCommands().size(), 2u);
    for (const host::HostCommand& command : host::ExecutedCommands()) {
        EXPECT_EQ(command.command, 9);
        EXPECT_EQ(command.flag, 1);
        EXPECT_EQ(command.text, "probe");
        EXPECT_EQ(command.name, "$KIV$\\probe.mdl") << "kept as given, never expanded or run";
    }
    EXPECT_TRUE(host::TakePendingCommands().empty());

    const auto& hints = Host::Instance().Hints();
    ASSERT_EQ(hints.size(), 2u);
    EXPECT_EQ(hints[0].block, outer.handle);
    EXPECT_EQ(hints[1].block, inner.handle);
    EXPECT_EQ(hints[0].text, "probe hint");
    const auto& boxes = Host::Instance().MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].eventBlock, outer.handle);
    EXPECT_EQ(boxes[1].eventBlock, inner.handle);
}

}  // namespace
