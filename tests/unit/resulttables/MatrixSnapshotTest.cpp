// The snapshot of a host matrix variable: which changes it reports, what it keeps, and that a
// host without memory never makes it miss a change.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "host/CallLog.h"
#include "host/Ledger.h"
#include "support/tables/Z91MatrixSnapshot.h"
#include "tests/unit/resulttables/MatrixVariables.h"

namespace {

using MatrixSnapshotTest = MatrixVariables;

// The steps share one snapshot and build on each other: what a step expects depends on the copy
// left by those before it, so they cannot be reordered or removed singly.
TEST_F(MatrixSnapshotTest, ReportsEachChangeOnce) {
    struct Step {
        const char* what;
        std::function<void()> change;
        bool changed;
    };
    // Doubles are compared by their bits, so +0.0 turning into -0.0 is a change although == calls
    // them equal. The shape counts as well: 1x2 and 2x1 with the same two doubles differ.
    const Step steps[] = {
        {"first look",
         [&] {
             Set(a, 1, 2, {1.0, 0.0});
         },
         true},
        {"second look", [] {}, false},
        {"+0.0 to -0.0", [&] { Elements(a)[1] = -0.0; }, true},
        {"rewritten with the same bits",
         [&] {
             Set(a, 1, 2, {1.0, -0.0});
         },
         false},
        {"same values, other shape",
         [&] {
             Set(a, 2, 1, {1.0, -0.0});
         },
         true},
        // Only the doubles of a matrix that has them are watched: losing the data is no change,
        // and the copy stays for when data comes back.
        {"data dropped", [&] { Clear(a); }, false},
        {"still no data", [] {}, false},
        {"the same data back",
         [&] {
             // Matches the 2x1 copy taken three steps earlier, which outlived two looks at a
             // variable without data.
             Set(a, 2, 1, {1.0, -0.0});
         },
         false},
        {"no columns", [&] { Set(a, 3, 0, {}); }, true},
        {"still no columns", [] {}, false},
        {"no data after a copy without elements", [&] { Clear(a); }, false},
        {"no columns again", [&] { Set(a, 3, 0, {}); }, false},
        {"data again", [&] { Set(a, 1, 1, {4.0}); }, true},
    };
    Z91_MatrixSnapshot snapshot;
    for (const Step& step : steps) {
        step.change();
        // Reset for each step, so a 1 left by an earlier change cannot hide a missing one.
        int32_t updated = 0;
        EXPECT_EQ(snapshot.Update(nullptr, a, &updated, 0), step.changed) << step.what;
        EXPECT_EQ(updated, step.changed ? 1 : 0) << step.what;
        EXPECT_TRUE(snapshot.Equals(a, nullptr)) << step.what << ": the snapshot holds what it saw";
    }
}

// An untouched snapshot already stands for 0x0, so the very first look at such a variable finds no
// difference.
TEST_F(MatrixSnapshotTest, AFreshSnapshotSeesAZeroByZeroVariableAsUnchanged) {
    Set(a, 0, 0, {});
    Z91_MatrixSnapshot snapshot;
    EXPECT_FALSE(snapshot.Update(nullptr, a, nullptr, 0));
}

TEST_F(MatrixSnapshotTest, AClearedFlagSkipsTheLookAndASetOneIsCleared) {
    Set(a, 1, 1, {2.0});
    Z91_MatrixSnapshot snapshot;
    unsigned char flag = 0;
    // Emptied after Set, so any entry found below would come from Update itself.
    host::CallLog::Instance().Clear();
    // The contents do differ from the fresh snapshot; the cleared flag alone makes this false.
    EXPECT_FALSE(snapshot.Update(&flag, a, nullptr, 0));
    EXPECT_TRUE(host::CallLog::Instance().Calls().empty()) << "nothing was looked at";
    flag = 1;
    EXPECT_TRUE(snapshot.Update(&flag, a, nullptr, 0));
    // Update lowers the flag it has acted on, so the next look is skipped until someone raises it
    // again.
    EXPECT_EQ(flag, 0);
}

TEST_F(MatrixSnapshotTest, ForceTakesTheContentsAndTellsWhetherTheyDiffered) {
    Set(a, 1, 2, {1.0, 2.0});
    Z91_MatrixSnapshot snapshot;
    // A cleared flag would stop an unforced look, as the test above shows; here force must win
    // over it.
    unsigned char flag = 0;
    int32_t updated = 0;
    EXPECT_TRUE(snapshot.Update(&flag, a, &updated, 1)) << "a forced look ignores the flag";
    EXPECT_EQ(updated, 1);
    updated = 0;
    // The two answers part here: the return value says whether the contents differed, while the
    // output says that an update was asked for.
    EXPECT_FALSE(snapshot.Update(nullptr, a, &updated, 1));
    EXPECT_EQ(updated, 1) << "forced: updated even without a change";
    Set(a, 0, 0, {});
    EXPECT_TRUE(snapshot.Update(nullptr, a, nullptr, 1));
    EXPECT_FALSE(snapshot.Update(nullptr, a, nullptr, 0)) << "the forced look took the emptiness";
}

// Whatever the copy holds: a matrix of doubles without data, of logicals, or a scalar.
TEST_F(MatrixSnapshotTest, VariablesWithoutUsableDoublesCountAsUnchangedAndAreNeverTaken) {
    ASSERT_EQ(kivResizeVarArray(logical.GetValueAddress(), 2, 2, 0, nullptr), 1);
    Set(b, 1, 2, {1.0, 2.0});
    // The "no data" case relies on the fixture handing over this variable empty.
    ASSERT_FALSE(a.HasData());
    const struct {
        const char* what;
        BlockVariable* variable;
    } cases[] = {{"no data", &a}, {"logicals", &logical}, {"a scalar", &scalar}};
    for (const auto& seen : cases) {
        Z91_MatrixSnapshot snapshot;
        // Gives every round a real 1x2 copy first, so there is something that the unusable
        // variable could wrongly replace.
        ASSERT_TRUE(snapshot.Update(nullptr, b, nullptr, 0));
        const unsigned char* copy = snapshot.data;
        int32_t updated = 0;
        EXPECT_TRUE(snapshot.Equals(*seen.variable, nullptr)) << seen.what;
        EXPECT_FALSE(snapshot.Update(nullptr, *seen.variable, &updated, 0)) << seen.what;
        EXPECT_EQ(updated, 0) << seen.what;
        EXPECT_FALSE(snapshot.Update(nullptr, *seen.variable, &updated, 1)) << seen.what;
        EXPECT_EQ(updated, 1) << seen.what << ": a forced look always updates";
        EXPECT_EQ(snapshot.data, copy) << seen.what << ": nothing was taken";
        // The same buffer address does not prove the same contents, so the copy is also compared
        // with its source.
        EXPECT_TRUE(snapshot.Equals(b, nullptr)) << seen.what << ": the copy is the one taken before";
    }
}

TEST_F(MatrixSnapshotTest, EqualsReportsTheAccessData) {
    Set(a, 2, 3, {1, 2, 3, 4, 5, 6});
    Z91_MatrixSnapshot snapshot;
    VarArrayAccessData access{};
    // A fresh snapshot cannot equal a 2x3 matrix, yet the access data must be filled in on this
    // unequal path too.
    EXPECT_FALSE(snapshot.Equals(a, &access));
    EXPECT_EQ(access.rows, 2);
    EXPECT_EQ(access.cols, 3);
    // Points at the variable's own elements, not at a copy of them.
    EXPECT_EQ(access.elements, Elements(a));
}

// A copy the host has no memory for: the change is reported, and reported again at the next look
// (against the empty snapshot), until a copy succeeds.
TEST_F(MatrixSnapshotTest, ACopyWithoutMemoryStillReportsTheChange) {
    Set(a, 2, 2, {1, 2, 3, 4});
    Z91_MatrixSnapshot snapshot;
    // Fails just the next allocation, so the first Update cannot copy and the second one can.
    host::MemoryLedger::Instance().FailAllocation(1);
    EXPECT_TRUE(snapshot.Update(nullptr, a, nullptr, 0));
    EXPECT_EQ(snapshot.data, nullptr);
    EXPECT_EQ(snapshot.rows, 0);
    // The failed copy left the snapshot empty, so the matrix differs from it once more. This time
    // the copy succeeds, and the third look is quiet.
    EXPECT_TRUE(snapshot.Update(nullptr, a, nullptr, 0));
    EXPECT_FALSE(snapshot.Update(nullptr, a, nullptr, 0));
}

TEST_F(MatrixSnapshotTest, ResizeReusesALargeEnoughBufferAndRefusesNegativeCounts) {
    Z91_MatrixSnapshot snapshot;
    // Nine doubles, 72 bytes.
    ASSERT_TRUE(snapshot.Resize(3, 3));
    const unsigned char* buffer = snapshot.data;
    const std::uint64_t allocations = host::MemoryLedger::Instance().AllocationCount();
    ASSERT_TRUE(snapshot.Resize(2, 2));
    EXPECT_EQ(snapshot.data, buffer);
    // The recorded size shrinks to 2 * 2 * 8 = 32 although the buffer behind it is still the one
    // made for 72.
    EXPECT_EQ(snapshot.bytes, 32);
    EXPECT_EQ(host::MemoryLedger::Instance().AllocationCount(), allocations);
    // Six doubles need 48 bytes. They would fit the old 72, but the comparison is with the
    // recorded 32, so a new buffer is allocated.
    ASSERT_TRUE(snapshot.Resize(3, 2)) << "larger than the recorded size: a new buffer";
    EXPECT_EQ(host::MemoryLedger::Instance().AllocationCount(), allocations + 1);

    // 65536 * 65536 is 2^32, which wraps to 0 in 32 bits; without a check it would pass for a tiny
    // matrix.
    const struct { int32_t rows, cols; } refused[] = {{-1, 2}, {2, -1}, {65536, 65536}};
    for (const auto& r : refused) {
        // Starts each refusal from a snapshot that holds a buffer, to show that a refused size
        // empties it and does not keep the old contents.
        ASSERT_TRUE(snapshot.Resize(1, 1));
        EXPECT_FALSE(snapshot.Resize(r.rows, r.cols)) << r.rows << "x" << r.cols;
        EXPECT_EQ(snapshot.data, nullptr);
        EXPECT_EQ(snapshot.rows, 0);
        EXPECT_EQ(snapshot.bytes, 0);
    }
}

}  // namespace
