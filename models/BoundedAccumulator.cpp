#include "models/BoundedAccumulator.h"

#include <cmath>

#include "framework/HugeDouble.h"

namespace {
constexpr const char* Names[] = {"Start", "Ready", "InitialValue", "Limit",   "Increment",
                                 "Value", "State", "Step",         "Changed", "Reset"};
}

void BoundedAccumulator::BindVariables(void* varArea) {
    ::BindVariables<Signature>(varArea, Names, Start, Ready, InitialValue, Limit, Increment, Value, State, Step,
                               Changed, Reset);
}

void BoundedAccumulator::CalcStep(void* /*extra*/) {
    if (Reset.Get() != 0) {
        State.Set(ToInitialise);
        Reset.Set(0);
        Changed.Set(1);
    }
    if (Step.Get() != 0) {
        Value.Set(Increment.Get() + Value.Get());
        Changed.Set(1);
        Step.Set(0);
    }
    // A NaN State counts as "to initialise"; a reset in this very step wins over its Step.
    if (DoublesEqual(State.Get(), ToInitialise)) {
        Value.Set(InitialValue.Get());
        State.Set(Running);
    }
    // Quiet comparison: a NaN Limit or Value counts as over the limit without raising "invalid"
    // under the host's floating-point masks.
    if (!std::islessequal(Value.Get(), Limit.Get())) {
        State.Set(OverLimit);
        Ready.Set(0);
    }
}
