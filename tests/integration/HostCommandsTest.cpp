// Commands that plug-ins ask the host for wait until the outermost event has returned, however
// deeply events nest; hints belong to the block whose event set them.
#include <gtest/gtest.h>

#include <vector>

#include "abi/HostServices.h"
#include "host/ServicesModels.h"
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
    // Both blocks asked for the same rebuild: one entry, carried out twice.
    ASSERT_EQ(host::ExecutedCommands().size(), 1u);
    const host::HostCommand& command = host::ExecutedCommands()[0];
    EXPECT_EQ(command.command, 9);
    EXPECT_EQ(command.flag, 1);
    EXPECT_EQ(command.text, "probe");
    EXPECT_EQ(command.name, "$KIV$\\probe.mdl") << "kept as given, never expanded or run";
    EXPECT_EQ(command.times, 2u);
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

// A block that asks for the same rebuild on every step of a long run costs one entry.
TEST_F(HostCommandsTest, RepeatedCommandsKeepOneEntryEachWithTheirCount) {
    HostBlock& block = Host::Instance().CreateBlock(LoadProbe("probecalc"), "c");
    Host::Instance().SetMessageSink([](const host::MessageBoxRecord&) {});
    constexpr int Steps = 1000;
    for (int step = 0; step < Steps; ++step) Host::Instance().SendEvent(block, BLOCK_EVENT_CALCULATE);
    ASSERT_EQ(host::ExecutedCommands().size(), 1u);
    EXPECT_EQ(host::ExecutedCommands()[0].times, static_cast<std::uint64_t>(Steps));

    // Command, flag and name tell entries apart, in the order first carried out; the text is the
    // latest one asked for.
    host::ForgetExecutedCommands();
    struct Request {
        int32_t command;
        int32_t flag;
        const char* text;
        const char* name;
    };
    for (const Request& r : {Request{9, 1, "first", "a.mdl"}, Request{9, 0, "x", "a.mdl"}, Request{9, 1, "x", "b.mdl"},
                             Request{8, 1, "x", "a.mdl"}, Request{9, 1, "latest", "a.mdl"}}) {
        kivExecuteCommand(r.command, r.flag, r.text, r.name);
        host::ActOnPendingCommands();
    }
    struct Expected {
        int32_t command;
        int32_t flag;
        std::string text;
        std::string name;
        std::uint64_t times;
    };
    const Expected expected[] = {
        {9, 1, "latest", "a.mdl", 2}, {9, 0, "x", "a.mdl", 1}, {9, 1, "x", "b.mdl", 1}, {8, 1, "x", "a.mdl", 1}};
    ASSERT_EQ(host::ExecutedCommands().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const host::HostCommand& got = host::ExecutedCommands()[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(got.command, expected[i].command);
        EXPECT_EQ(got.flag, expected[i].flag);
        EXPECT_EQ(got.text, expected[i].text);
        EXPECT_EQ(got.name, expected[i].name);
        EXPECT_EQ(got.times, expected[i].times);
    }
    host::ForgetExecutedCommands();
    kivExecuteCommand(9, 1, "again", "a.mdl");
    host::ActOnPendingCommands();
    ASSERT_EQ(host::ExecutedCommands().size(), 1u);
    EXPECT_EQ(host::ExecutedCommands()[0].times, 1u) << "forgotten counts start again";
}

}  // namespace
