// A running value: starts at InitialValue, adds Increment on each Step command, starts again on
// Reset, and moves to the over-the-limit state once it exceeds Limit.
#pragma once

#include "abi/BlockAbi.h"
#include "framework/BlockVariables.h"

class BoundedAccumulator {
public:
    static constexpr char Signature[] = "{SSDDDDDSSS}";

    // The values of State.
    static constexpr double ToInitialise = 0.0;
    static constexpr double Running = 1.0;
    static constexpr double OverLimit = 2.0;

    explicit BoundedAccumulator(BlockRecord* r) : record(r) {}
    void BindVariables(void* varArea);
    void CalcStep(void* extra);

    BlockRecord* record;
    SignalVariable Start;
    SignalVariable Ready;
    DoubleVariable InitialValue;
    DoubleVariable Limit;
    DoubleVariable Increment;
    DoubleVariable Value;
    DoubleVariable State;
    SignalVariable Step;
    SignalVariable Changed;
    SignalVariable Reset;
};
