// A running value: starts at InitialValue, adds Increment on each Step command, starts again on
// Reset, and moves to the over-the-limit state once it exceeds Limit.
#include <array>
#include <cmath>

#include "framework/BlockVariables.h"
#include "framework/EntryPoint.h"
#include "framework/HugeDouble.h"

namespace {

class BoundedAccumulator {
public:
    // The values of State.
    static constexpr double ToInitialise = 0.0;
    static constexpr double Running = 1.0;
    static constexpr double OverLimit = 2.0;

    explicit BoundedAccumulator(BlockRecord* r) : record(r) {}
    void CalcStep(void* extra);

    BlockRecord* record;
#define KIVBCPP_VARIABLE_TABLE "models/BoundedAccumulator/Variables.def"
#include "framework/ModelVariables.inc"
};

// The layout that every block of this model has; the table must never move a variable.
static_assert(BoundedAccumulator::AreaSize == 45);
static_assert(BoundedAccumulator::Offsets == std::array{0, 1, 2, 10, 18, 26, 34, 42, 43, 44});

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

}  // namespace

KIVBCPP_BLOCK_ENTRY_POINT(BoundedAccumulator)
