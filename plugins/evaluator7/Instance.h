// evaluator7 as an instance of the simple calculator.
#pragma once

#include "models/SimpleCalc/SimpleCalcModel.h"
#include "models/shared/CalculatorDeliverable.h"
#include "plugins/evaluator7/DefaultModelText.h"
#include "plugins/evaluator7/UserFunction.h"

namespace evaluator7 {

// Has to be defined before the include below, which takes the path of the variable table from it.
#define KIVBCPP_VARIABLE_TABLE "plugins/evaluator7/Variables.def"
#include "models/shared/InstanceVariables.inc"

// The nullptr stands where the table calculators name their swept argument, as this function is
// evaluated without one.
inline constexpr CalculatorInstance Instance = MakeCalculatorInstance<SimpleCalcModel::VariableCount>(
    Signature, VariableNames, nullptr, ArgumentNames, "Z91_FCalc7.mdl", DefaultModelText, BuiltInFunctionTitle,
    BuiltInFunctionText, &MainFunction);

using Plugin = CalculatorDeliverable<SimpleCalcModel, Instance>;

}  // namespace evaluator7
