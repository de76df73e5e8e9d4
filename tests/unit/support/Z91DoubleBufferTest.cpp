// The double buffer: shortening in place, fresh storage otherwise, refusals that leave it empty.
#include <cstdint>

#include "host/CallLog.h"
#include "support/tables/Z91DoubleBuffer.h"
#include "tests/unit/support/HostMemoryTest.h"

namespace {

using Z91DoubleBufferTest = HostMemoryTest;

// Checks how the buffer of doubles takes, keeps and gives up host memory. Resize shortens in place
// only for a smaller positive count, and otherwise replaces or frees the storage, so a pointer
// into data may be stale after it. Numbers counting from 1 make kept or copied elements
// recognisable, while the ledger and the call log show whether the host was asked for memory.
void FillCounting(Z91_DoubleBuffer& b) {
    for (int32_t i = 0; i < b.count; ++i) b.data[i] = i + 1.0;
}

TEST_F(Z91DoubleBufferTest, ShrinkingKeepsTheLeadingValuesInPlace) {
    Z91_DoubleBuffer b;
    ASSERT_EQ(b.Resize(5), 1);
    FillCounting(b);
    double* before = b.data;
    EXPECT_EQ(b.Resize(3), 1);
    EXPECT_EQ(b.data, before);
    EXPECT_EQ(b.count, 3);
    EXPECT_EQ(b.data[2], 3.0);
}

TEST_F(Z91DoubleBufferTest, ResizingToTheSameOrALargerCountTakesFreshStorage) {
    Z91_DoubleBuffer b;
    ASSERT_EQ(b.Resize(5), 1);
    const uint64_t allocations = host::MemoryLedger::Instance().AllocationCount();
    EXPECT_EQ(b.Resize(5), 1);
    EXPECT_EQ(b.count, 5);
    // An equal count is not a shortcut: 5 to 5 costs one allocation, just as growing does.
    EXPECT_EQ(host::MemoryLedger::Instance().AllocationCount(), allocations + 1);
    EXPECT_EQ(b.Resize(8), 1);
    EXPECT_EQ(b.count, 8);
    EXPECT_TRUE(host::MemoryLedger::Instance().Owns(b.data));
}

TEST_F(Z91DoubleBufferTest, NonPositiveCountsFreeTheBuffer) {
    // Negative counts act like 0 and are a success, unlike the refusals in the next test.
    for (int32_t n : {0, -1, INT32_MIN}) {
        Z91_DoubleBuffer b;
        ASSERT_EQ(b.Resize(4), 1);
        EXPECT_EQ(b.Resize(n), 1) << n;
        EXPECT_EQ(b.data, nullptr) << n;
        EXPECT_EQ(b.count, 0) << n;
    }
}

TEST_F(Z91DoubleBufferTest, RefusalsLeaveTheBufferEmpty) {
    const struct {
        const char* why;
        int32_t n;
        bool failAllocation;
    } cases[] = {
        {"host has no memory", 4, true},
        {"byte size beyond 32 bits", INT32_MAX / 8 + 1, false},
        {"largest count", INT32_MAX, false},
    };
    for (const auto& c : cases) {
        Z91_DoubleBuffer b;
        // Starts with storage, to show that a refused size gives up the old values as well.
        ASSERT_EQ(b.Resize(2), 1);
        host::CallLog::Instance().Clear();
        if (c.failAllocation) FailNextAllocation();
        EXPECT_EQ(b.Resize(c.n), 0) << c.why;
        EXPECT_EQ(b.data, nullptr) << c.why;
        EXPECT_EQ(b.count, 0) << c.why;
        if (!c.failAllocation) {
            // The size is checked before the host is asked, so no wrapped byte count can reach it.
            EXPECT_EQ(host::CallLog::Instance().Count("kivAllocate"), 0u) << c.why;
        }
    }
}

TEST_F(Z91DoubleBufferTest, CopyFromCopiesTheCommonPrefix) {
    Z91_DoubleBuffer small;
    Z91_DoubleBuffer large;
    ASSERT_EQ(small.Resize(2), 1);
    ASSERT_EQ(large.Resize(4), 1);
    FillCounting(large);
    // Copies as many elements as the shorter buffer holds, here 2 of 4, and changes neither count.
    // An empty source therefore changes nothing.
    small.CopyFrom(large);
    EXPECT_EQ(small.count, 2);
    EXPECT_EQ(small.data[0], 1.0);
    EXPECT_EQ(small.data[1], 2.0);
    small.data[0] = -1.0;
    large.CopyFrom(small);
    EXPECT_EQ(large.count, 4);
    EXPECT_EQ(large.data[0], -1.0);
    EXPECT_EQ(large.data[3], 4.0);
    Z91_DoubleBuffer empty;
    large.CopyFrom(empty);
    EXPECT_EQ(large.data[0], -1.0);
}

TEST_F(Z91DoubleBufferTest, SwapExchangesStorageAndCount) {
    Z91_DoubleBuffer a;
    Z91_DoubleBuffer b;
    ASSERT_EQ(a.Resize(3), 1);
    double* storage = a.data;
    // The storage changes owner without being copied, so pointers into it stay valid but now
    // belong to the other buffer.
    a.Swap(b);
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(b.data, storage);
    EXPECT_EQ(b.count, 3);
}

}  // namespace
