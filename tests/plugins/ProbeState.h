// What the tests and the probe plug-ins share: the state a test reads back from inside a probe,
// and the host-wide switch that makes model allocations fail.
#pragma once

#include <cstdint>

#include "abi/CrossBlockFunctions.h"

// A host-wide integer that makes the next model allocations fail while it is non-zero.
inline constexpr char FailModelAllocationName[] = "test.FailModelAllocation";
// A host-wide integer that makes the model throw, from its constructor and at the end of each
// event it handles, while it is non-zero.
inline constexpr char ThrowInModelName[] = "test.ThrowInModel";

// A host-wide integer: while it is non-zero, each calculation step of the calculator probe asks the
// host for a rebuild of its model, sets its hint and then shows a message box naming the current
// language and system integer 2, in that order.
inline constexpr char QueueCommandName[] = "test.QueueCommand";

// What a test reads back from inside a test plug-in.
struct ProbeState {
    int32_t boundDuringStaticInit;  // the attach had already run when a static initialiser did
    int32_t allServicesBound;
    int32_t nullSlots;
    int32_t boundSlots;
    double hugeDouble;
    int32_t holderIds[CrossBlockFunctionCount];
};
