// The integer list: growth by its fixed step, filling, removal and joining.
#include <string>
#include <vector>

#include "support/strings/Z91String.h"
#include "support/tables/Z91IntArray.h"
#include "tests/unit/support/HostMemoryTest.h"

namespace {

using Z91IntArrayTest = HostMemoryTest;

// Copies count items and leaves out the spare slots up to capacity. A released array has null
// items and count 0, which gives an empty vector.
std::vector<int32_t> Items(const Z91_IntArray& a) {
    return std::vector<int32_t>(a.items, a.items + a.count);
}

TEST_F(Z91IntArrayTest, PushGrowsByTheStep) {
    Z91_IntArray a;
    a.step = 10;
    a.Push(1);
    EXPECT_EQ(a.capacity, 10);
    EXPECT_EQ(a.count, 1);
    for (int32_t i = 2; i <= 10; ++i) a.Push(i);
    EXPECT_EQ(a.capacity, 10);
    a.Push(11);
    EXPECT_EQ(a.capacity, 20);
    EXPECT_EQ(a.count, 11);
    EXPECT_EQ(Items(a), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

// A step of zero or less makes Push grow by one slot, so two pushes give capacity 2. SetAt(3, 9)
// then needs four slots and gets exactly 4. Slot 2 is skipped on the way, and its value is not
// checked.
TEST_F(Z91IntArrayTest, GrowthAddsAtLeastOneSlotWhateverTheStep) {
    for (int32_t step : {0, -5}) {
        Z91_IntArray a;
        a.step = step;
        a.Push(4);
        a.Push(5);
        EXPECT_EQ(Items(a), (std::vector<int32_t>{4, 5})) << step;
        EXPECT_EQ(a.capacity, 2) << step;
        a.SetAt(3, 9);
        EXPECT_EQ(a.count, 4) << step;
        EXPECT_EQ(a.capacity, 4) << step;
        EXPECT_EQ(a.items[3], 9) << step;
        EXPECT_EQ(a.step, step) << "the array never changes its step";
    }
}

// The new capacity is index + 1 + step, here 5 + 1 + 10 = 16. Count becomes index + 1 when the
// write lands past the end and stays as it is when the write lands inside.
TEST_F(Z91IntArrayTest, SetAtBeyondCapacityGrowsToIndexPlusStep) {
    Z91_IntArray a;
    a.step = 10;
    a.SetAt(5, 50);
    EXPECT_EQ(a.capacity, 16);
    EXPECT_EQ(a.count, 6);
    a.SetAt(2, 20);
    EXPECT_EQ(a.count, 6);
    EXPECT_EQ(a.items[2], 20);
    a.SetAt(12, 120);  // inside the capacity: no new storage
    EXPECT_EQ(a.capacity, 16);
    EXPECT_EQ(a.count, 13);
}

TEST_F(Z91IntArrayTest, SetAtFillFillsTheGap) {
    Z91_IntArray a;
    a.step = 2;
    a.Push(1);
    // Items 1 to 3 lie between the old end and index 4, so they take the filler -1. The second
    // call lands inside the list, so its filler 0 appears nowhere.
    a.SetAtFill(4, 5, -1);
    EXPECT_EQ(Items(a), (std::vector<int32_t>{1, -1, -1, -1, 5}));
    a.SetAtFill(1, 7, 0);
    EXPECT_EQ(Items(a), (std::vector<int32_t>{1, 7, -1, -1, 5}));
}

TEST_F(Z91IntArrayTest, FillSetsEveryItemAndNonPositiveCountsClear) {
    Z91_IntArray a;
    a.step = 3;
    // When Fill has to grow, it takes exactly the requested count: capacity is 4, with nothing
    // added for the step of 3.
    a.Fill(4, 8);
    EXPECT_EQ(Items(a), (std::vector<int32_t>{8, 8, 8, 8}));
    EXPECT_EQ(a.capacity, 4);
    a.Fill(2, 1);  // fits: keeps the storage
    EXPECT_EQ(Items(a), (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(a.capacity, 4);
    for (int32_t n : {0, -3}) {
        // Refilled on each pass, so that both 0 and -3 start from an array that holds storage to
        // release.
        a.Fill(3, 1);
        a.Fill(n, 1);
        EXPECT_EQ(a.count, 0) << n;
        EXPECT_EQ(a.capacity, 0) << n;
        EXPECT_EQ(a.items, nullptr) << n;
    }
}

TEST_F(Z91IntArrayTest, FindAndAddUnique) {
    Z91_IntArray a;
    a.step = 4;
    for (int32_t v : {3, 5, 3, 7, 5}) a.AddUnique(v);
    EXPECT_EQ(Items(a), (std::vector<int32_t>{3, 5, 7}));
    EXPECT_EQ(a.Find(7), 2);
    EXPECT_EQ(a.Find(4), -1);
}

TEST_F(Z91IntArrayTest, RemoveAt) {
    Z91_IntArray a;
    a.step = 4;
    for (int32_t v : {1, 2, 3}) a.Push(v);
    for (int32_t ignored : {-1, 3, 100}) {
        a.RemoveAt(ignored);
        EXPECT_EQ(Items(a), (std::vector<int32_t>{1, 2, 3})) << ignored;
    }
    a.RemoveAt(0);
    EXPECT_EQ(Items(a), (std::vector<int32_t>{2, 3}));
    a.RemoveAt(1);
    EXPECT_EQ(Items(a), (std::vector<int32_t>{2}));
    a.RemoveAt(0);
    EXPECT_EQ(a.capacity, 0) << "removing the only item releases the storage";
    EXPECT_EQ(a.items, nullptr);
    a.RemoveAt(0);
    EXPECT_EQ(a.step, 4);
}

TEST_F(Z91IntArrayTest, JoinWritesDecimalsSeparatedByCommas) {
    const struct {
        std::vector<int32_t> items;
        const char* joined;
    } cases[] = {{{1, 2, 3}, "1,2,3"}, {{3, 17, -2}, "3,17,-2"}, {{42}, "42"}, {{}, ""}};
    for (const auto& c : cases) {
        Z91_IntArray a;
        a.step = 1;
        for (int32_t v : c.items) a.Push(v);
        Z91_String out;
        // The leftover text shows that Join replaces the output; for the empty list it must become
        // an empty string.
        out.Assign("previous");
        a.Join(&out);
        EXPECT_STREQ(out.Text(), c.joined);
    }
    Z91_IntArray a;
    a.Join(nullptr);
}

TEST_F(Z91IntArrayTest, AFailedAllocationLeavesTheArrayAsItWas) {
    Z91_IntArray a;
    a.step = 1;
    // With step 1 the storage is full after one item, so the next Push has to allocate and meets
    // the failure.
    a.Push(1);
    FailNextAllocation();
    a.Push(2);
    EXPECT_EQ(Items(a), (std::vector<int32_t>{1}));
    EXPECT_EQ(a.capacity, 1);
    FailNextAllocation();
    a.SetAt(6, 2);
    EXPECT_EQ(Items(a), (std::vector<int32_t>{1}));
    FailNextAllocation();
    // Fill ends differently from Push and SetAt: after a failed allocation the old item is gone,
    // and the array is empty with null storage.
    a.Fill(5, 0);
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.items, nullptr);
}

}  // namespace
