// A host test that can make the next allocation fail.
#pragma once

#include "host/Ledger.h"
#include "tests/HostFixture.h"

class HostMemoryTest : public HostFixture {
protected:
    static void FailNextAllocation() { host::MemoryLedger::Instance().FailAllocation(1); }
};
