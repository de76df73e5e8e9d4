// tabulator6 as an instance of the table calculator.
#pragma once

#include "models/TableCalc/TableCalcModel.h"
#include "models/shared/CalculatorDeliverable.h"
#include "plugins/tabulator6/DefaultModelText.h"
#include "plugins/tabulator6/UserFunction.h"

namespace tabulator6 {

// Has to be defined before the include below, which takes the path of the variable table from it.
#define KIVBCPP_VARIABLE_TABLE "plugins/tabulator6/Variables.def"
#include "models/shared/InstanceVariables.inc"

// "y" names the swept argument; unlike the range settings it keeps the name it has in
// tabulator10's model text.
inline constexpr CalculatorInstance Instance = MakeCalculatorInstance<TableCalcModel::VariableCount>(
    Signature, VariableNames, "y", ArgumentNames, "QevZ91RhoTableCalc6.mdl", DefaultModelText, BuiltInFunctionTitle,
    BuiltInFunctionText, &MainFunction);

using Plugin = CalculatorDeliverable<TableCalcModel, Instance>;

}  // namespace tabulator6
