// The cross-block function holders and what they ask of the host when they let go.
#include <gtest/gtest.h>

#include "framework/FunctionHolders.h"
#include "host/CallLog.h"
#include "host/Host.h"
#include "tests/HostFixture.h"

namespace {

using host::CallLog;

// Gives the logged service names in call order, counted from the last time the log was cleared.
std::vector<std::string> CallsSince() {
    return CallLog::Instance().Names();
}

class HoldersTest : public HostFixture {};

TEST_F(HoldersTest, GlobalHoldersCarryTheRegisteredIdsInOrder) {
    for (int n = 0; n < CrossBlockFunctionCount; ++n) {
        ASSERT_NE(GlobalFunction(n), nullptr);
        // Registering a name that is already known must hand back the id it has, so this compares
        // the holder's id with the host's own record.
        EXPECT_EQ(GlobalFunction(n)->id, host::Host::Instance().RegisterFunction(CrossBlockFunctionNames[n]));
        EXPECT_EQ(GlobalFunction(n)->providerState, 0);
    }
    // Valid indexes run from 0 to the count minus one. Just outside at either end the result is
    // null, not a neighbouring holder.
    EXPECT_EQ(GlobalFunction(-1), nullptr);
    EXPECT_EQ(GlobalFunction(CrossBlockFunctionCount), nullptr);
}

TEST_F(HoldersTest, PerBlockHolderTakesTheGlobalIdAndReleasesNothing) {
    {
        kivbcppFunction2L holder;
        holder.Assign(*GlobalFunction(2));
        EXPECT_EQ(holder.id, GlobalFunction(2)->id);
        // Assign leaves the state at 1 with no subscription. The destructor has nothing to
        // withdraw in that state, which is why the log is still empty after the scope closes.
        EXPECT_EQ(holder.providerState, 1);
        EXPECT_EQ(holder.subscribed, 0);
    }
    EXPECT_TRUE(CallsSince().empty());
}

TEST_F(HoldersTest, DestructionWithdrawsProviderThenSubscription) {
    {
        kivbcppFunction1L holder;
        // The fields are set by hand, so no registration calls enter the log and it shows just
        // what the destructor asks for.
        holder.id = 42;
        holder.providerState = 2;
        holder.subscribed = 1;
    }
    // The fatal form of the check stops the test here if a call is missing, before the indexing
    // below would run past the end.
    ASSERT_EQ(CallsSince(), (std::vector<std::string>{"kivUnregisterFuncProvider", "kivUnsubscribeFromFuncProvider"}));
    EXPECT_EQ(CallLog::Instance().Calls()[0].args[0], "42");
    EXPECT_EQ(CallLog::Instance().Calls()[1].args[0], "42");
}

TEST_F(HoldersTest, AssignReleasesUnderTheOldIdFirst) {
    kivbcppFunction3G global;
    global.id = 7;
    kivbcppFunction3L holder;
    holder.id = 5;
    holder.providerState = 2;
    holder.subscribed = 1;
    CallLog::Instance().Clear();
    holder.Assign(global);
    ASSERT_EQ(CallLog::Instance().Calls().size(), 2u);
    EXPECT_EQ(CallLog::Instance().Calls()[0].name, "kivUnregisterFuncProvider");
    // The withdrawal must carry the old id 5. If Assign copied the new id first, the host would be
    // asked to withdraw 7 and the old registration would remain.
    EXPECT_EQ(CallLog::Instance().Calls()[0].args[0], "5");
    EXPECT_EQ(holder.id, 7);
    EXPECT_EQ(holder.providerState, 1);
    EXPECT_EQ(holder.subscribed, 0);
}

// Each release on its own: what it asks of the host, the state it leaves, and that a second call
// asks nothing more.
TEST_F(HoldersTest, EachReleaseWithdrawsOnlyItsOwnPartOnce) {
    struct Case {
        const char* name;
        // A pointer to a member of the common base lets one loop run each of the releases on a
        // derived holder.
        void (kivbcppFunction::*release)();
        std::vector<std::string> calls;
        // Releasing the provider takes the state from 2 to 1, and releasing the subscription takes
        // the flag from 1 to 0. The part not named by the case must keep its starting value.
        int32_t providerStateAfter;
        int32_t subscribedAfter;
    };
    const Case cases[] = {
        {"provider", &kivbcppFunction::ReleaseProvider, {"kivUnregisterFuncProvider"}, 1, 1},
        {"subscription", &kivbcppFunction::ReleaseSubscription, {"kivUnsubscribeFromFuncProvider"}, 2, 0},
        {"all", &kivbcppFunction::ReleaseAll, {"kivUnregisterFuncProvider", "kivUnsubscribeFromFuncProvider"}, 1, 0},
    };
    for (const Case& c : cases) {
        kivbcppFunction0L holder;
        holder.id = 9;
        holder.providerState = 2;
        holder.subscribed = 1;
        CallLog::Instance().Clear();
        (holder.*c.release)();
        EXPECT_EQ(CallsSince(), c.calls) << c.name;
        EXPECT_EQ(holder.providerState, c.providerStateAfter) << c.name;
        EXPECT_EQ(holder.subscribed, c.subscribedAfter) << c.name;
        // Clearing between the two calls makes the log show the second release alone.
        CallLog::Instance().Clear();
        (holder.*c.release)();
        EXPECT_TRUE(CallsSince().empty()) << c.name << ": released twice";
        // Nothing left for the destructor but what this release did not take.
        holder.providerState = 1;
        holder.subscribed = 0;
    }
}

TEST_F(HoldersTest, UnusedGlobalHolderReleasesNothing) {
    { kivbcppFunction4G holder; }
    // The holder was destroyed at the end of its own scope, untouched since construction, so its
    // default state must not lead to any host call.
    EXPECT_TRUE(CallsSince().empty());
}

}  // namespace
