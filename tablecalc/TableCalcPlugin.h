// The table calculator as the model of one deliverable: the shared model with the instance's
// signature, for the framework's entry-point skeleton.
#pragma once

#include "framework/EntryPoint.h"
#include "tablecalc/TableCalcModel.h"

template <const TableCalcInstance& Instance>
class TableCalcPlugin final : public TableCalcModel {
public:
    static constexpr const char* Signature = Instance.signature;

    explicit TableCalcPlugin(BlockRecord* r) : TableCalcModel(r, Instance) {}
};

// The layout an instance's signature must keep: the shared variables first, at their offsets,
// then one double per parameter.
consteval bool TableCalcLayoutHolds(const TableCalcInstance& instance) {
    const char* sig = instance.signature;
    if (signature::Count(sig) != TableCalcModel::VariableCount + instance.parameterCount) return false;
    for (int v = 0; v < TableCalcModel::VariableCount; ++v) {
        if (signature::Letter(sig, v) != signature::Letter(TableCalcModel::Signature, v) ||
            signature::Offset(sig, v) != TableCalcModel::Offsets[static_cast<std::size_t>(v)])
            return false;
    }
    for (int p = 0; p < instance.parameterCount; ++p) {
        if (signature::Letter(sig, TableCalcModel::VariableCount + p) != 'D') return false;
    }
    return true;
}
