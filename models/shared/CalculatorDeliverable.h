// A calculator as the model of one deliverable: the calculator's model with the instance's
// signature, for the framework's entry-point skeleton.
#pragma once

#include "framework/EntryPoint.h"
#include "models/shared/CalculatorInstance.h"

// The layout an instance's signature must keep: the calculator's shared variables first, at their
// offsets, then one double per parameter.
template <class Model>
consteval bool CalculatorLayoutHolds(const CalculatorInstance& instance) {
    const char* sig = instance.signature;
    if (signature::Count(sig) != Model::VariableCount + instance.parameterCount) return false;
    for (int v = 0; v < Model::VariableCount; ++v) {
        if (signature::Letter(sig, v) != signature::Letter(Model::Signature, v) ||
            signature::Offset(sig, v) != Model::Offsets[static_cast<std::size_t>(v)])
            return false;
    }
    for (int p = 0; p < instance.parameterCount; ++p) {
        if (signature::Letter(sig, Model::VariableCount + p) != 'D') return false;
    }
    return true;
}

template <class Model, const CalculatorInstance& Instance>
class CalculatorDeliverable final : public Model {
    static_assert(CalculatorLayoutHolds<Model>(Instance));

public:
    static constexpr const char* Signature = Instance.signature;

    explicit CalculatorDeliverable(BlockRecord* r) : Model(r, Instance) {}
};
