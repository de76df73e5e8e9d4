// The fixture of every test that touches the process-wide host. The host outlives each test, so
// each starts from a reset host (Host::Reset) and must leave behind no host memory, matrix block,
// host object or language module: once its blocks are gone, whatever they made must be gone too.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>

#include "host/CallLog.h"
#include "host/Host.h"
#include "host/HostObjects.h"
#include "host/LanguageModule.h"
#include "host/Ledger.h"
#include "tests/ScratchFolder.h"

class HostFixture : public ::testing::Test {
protected:
    void SetUp() override {
        host::Host::Instance().Reset();
        liveMemory_ = host::MemoryLedger::Instance().LiveCount();
        liveMatrices_ = host::Host::Instance().LiveMatrixBlocks();
        liveObjects_ = host::ObjectRegistry::Instance().LiveCount();
    }
    void TearDown() override {
        // The blocks go first: their clean-up releases what they made.
        host::Host::Instance().DestroyAllBlocks();
        EXPECT_EQ(host::ObjectRegistry::Instance().LiveCount(), liveObjects_) << "host objects left behind";
        EXPECT_EQ(host::LiveLanguageModules(), 0u) << "language modules left behind";
        host::Host::Instance().Reset();
        EXPECT_EQ(host::MemoryLedger::Instance().LiveCount(), liveMemory_) << "host memory leaked";
        EXPECT_EQ(host::Host::Instance().LiveMatrixBlocks(), liveMatrices_) << "matrix blocks leaked";
    }

private:
    std::size_t liveMemory_ = 0;
    std::size_t liveMatrices_ = 0;
    std::size_t liveObjects_ = 0;
};

// A host test with a scratch folder of its own.
using HostScratchTest = ScratchFolderTestOf<HostFixture>;
