// The fixture of every test that touches the process-wide host. The host outlives each test, so
// each starts from a clean call log, no recorded messages or refused indexes, no failure
// injections and no blocks, and must leave no host memory and no matrix block behind.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>

#include "host/CallLog.h"
#include "host/Host.h"
#include "host/Ledger.h"

class HostFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Reset();
        liveMemory_ = host::MemoryLedger::Instance().LiveCount();
        liveMatrices_ = host::Host::Instance().LiveMatrixBlocks();
    }
    void TearDown() override {
        host::Host::Instance().DestroyAllBlocks();
        Reset();
        EXPECT_EQ(host::MemoryLedger::Instance().LiveCount(), liveMemory_) << "host memory leaked";
        EXPECT_EQ(host::Host::Instance().LiveMatrixBlocks(), liveMatrices_) << "matrix blocks leaked";
    }

private:
    static void Reset() {
        host::CallLog& log = host::CallLog::Instance();
        log.SetEnabled(true);
        log.Clear();
        host::Host& host = host::Host::Instance();
        host.ClearRecords();
        host.FailMatrixAllocation(0);
        host::MemoryLedger& ledger = host::MemoryLedger::Instance();
        ledger.FailAllocation(0);
        ledger.SetFaultHandler(nullptr);
    }

    std::size_t liveMemory_ = 0;
    std::size_t liveMatrices_ = 0;
};
