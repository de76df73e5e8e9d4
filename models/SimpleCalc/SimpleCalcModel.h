// The simple calculator: a block that evaluates its built-in function on its inputs at every step,
// passes changed function variables on to the blocks linked to its function output, takes part in
// the family's exchange of functions and parameter values, and hands its setup to the auxiliary
// tool. A deliverable's instance (plugins/<name>/Instance.h) gives the function and its variables.
#pragma once

#include <cstdint>

#include "models/shared/CalculatorCore.h"

class SimpleCalcModel : public CalculatorCore<SimpleCalcModel> {
public:
#define KIVBCPP_VARIABLE_TABLE "models/SimpleCalc/Variables.def"
#include "framework/ModelVariables.inc"

    static constexpr CalculatorTexts Texts{
        "\xC2\xFB\xF7\xE8\xF1\xEB\xE5\xED\xE8\xE5 \xF4\xF3\xED\xEA\xF6\xE8\xE8",  // "Вычисление функции"
        "$KIVINCLUDE$\\KivZ91Rho\\QevZ91RhoSimpleCalc.mdl", "Z91RhoSimpleCalc"};
    // Only the function variables are watched; the simple calculator sweeps nothing.
    static constexpr int32_t RangeCount = 0;

    SimpleCalcModel(BlockRecord* r, const CalculatorInstance& i) : CalculatorCore(r, i) {}

    void CalcStep(void* extra);

    // The hooks of the shared half: whatever the block takes in asks for a new calculation.
    void AfterAcceptedFunction() {
        Start.Set(1);
    }
    void AfterAcceptedParameter() {
        Start.Set(1);
    }
    void AfterModelCommitted() {}
    bool StartsAfterLoad() const {
        return true;
    }
    auto SetupSettings() {
        return SimpleCalcSetupSettings(TR_params, TR_text);
    }
    void Setup(int32_t* result);
    void OnCalcStart() {
        Start.Set(1);
    }
};
