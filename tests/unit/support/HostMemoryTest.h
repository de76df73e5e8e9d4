// A fixture that fails a test which leaves host memory behind, and can make an allocation fail.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>

#include "host/Ledger.h"

class HostMemoryTest : public ::testing::Test {
protected:
    void SetUp() override { liveAtStart_ = host::MemoryLedger::Instance().LiveCount(); }
    void TearDown() override {
        host::MemoryLedger::Instance().FailAllocation(0);
        EXPECT_EQ(host::MemoryLedger::Instance().LiveCount(), liveAtStart_) << "host memory leaked";
    }
    static void FailNextAllocation() { host::MemoryLedger::Instance().FailAllocation(1); }

private:
    std::size_t liveAtStart_ = 0;
};
