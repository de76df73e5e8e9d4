// tabulator10 as an instance of the table calculator.
#pragma once

#include "models/TableCalc/TableCalcModel.h"
#include "models/shared/CalculatorDeliverable.h"
#include "plugins/tabulator10/DefaultModelText.h"
#include "plugins/tabulator10/UserFunction.h"

namespace tabulator10 {

// Has to be defined before the include below, which takes the path of the variable table from it.
#define KIVBCPP_VARIABLE_TABLE "plugins/tabulator10/Variables.def"
#include "models/shared/InstanceVariables.inc"

// "y" names the swept argument and must match its spelling in ArgumentNames, where it is the first
// entry.
inline constexpr CalculatorInstance Instance = MakeCalculatorInstance<TableCalcModel::VariableCount>(
    Signature, VariableNames, "y", ArgumentNames, "QevZ91RhoTableCalc10.mdl", DefaultModelText, BuiltInFunctionTitle,
    BuiltInFunctionText, &MainFunction);

using Plugin = CalculatorDeliverable<TableCalcModel, Instance>;

}  // namespace tabulator10
