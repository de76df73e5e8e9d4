// tabulator3 as an instance of the table calculator.
#pragma once

#include "models/TableCalc/TableCalcModel.h"
#include "models/shared/CalculatorDeliverable.h"
#include "plugins/tabulator3/DefaultModelText.h"
#include "plugins/tabulator3/UserFunction.h"

namespace tabulator3 {

// Has to be defined before the include below, which takes the path of the variable table from it.
#define KIVBCPP_VARIABLE_TABLE "plugins/tabulator3/Variables.def"
#include "models/shared/InstanceVariables.inc"

// "x" names the swept argument and must match its spelling in ArgumentNames, where it comes before
// the ramp's end.
inline constexpr CalculatorInstance Instance = MakeCalculatorInstance<TableCalcModel::VariableCount>(
    Signature, VariableNames, "x", ArgumentNames, "QevZ91RhoTableCalc3.mdl", DefaultModelText, BuiltInFunctionTitle,
    BuiltInFunctionText, &MainFunction);

using Plugin = CalculatorDeliverable<TableCalcModel, Instance>;

}  // namespace tabulator3
