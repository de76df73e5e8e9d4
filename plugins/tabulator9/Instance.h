// tabulator9 as an instance of the table calculator.
#pragma once

#include "models/TableCalc/TableCalcModel.h"
#include "models/shared/CalculatorDeliverable.h"
#include "plugins/tabulator9/DefaultModelText.h"
#include "plugins/tabulator9/UserFunction.h"

namespace tabulator9 {

// Has to be defined before the include below, which takes the path of the variable table from it.
#define KIVBCPP_VARIABLE_TABLE "plugins/tabulator9/Variables.def"
#include "models/shared/InstanceVariables.inc"

// "x" names the swept argument here, while y is an ordinary argument, the reverse of tabulator10
// and tabulator6.
inline constexpr CalculatorInstance Instance = MakeCalculatorInstance<TableCalcModel::VariableCount>(
    Signature, VariableNames, "x", ArgumentNames, "QevZ91RhoTableCalc9.mdl", DefaultModelText, BuiltInFunctionTitle,
    BuiltInFunctionText, &MainFunction);

using Plugin = CalculatorDeliverable<TableCalcModel, Instance>;

}  // namespace tabulator9
