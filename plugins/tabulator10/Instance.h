// tabulator10 as an instance of the table calculator.
#pragma once

#include "plugins/tabulator10/DefaultModelText.h"
#include "plugins/tabulator10/UserFunction.h"
#include "tablecalc/TableCalcInstance.h"

namespace tabulator10 {

#define KIVBCPP_VARIABLE_TABLE "plugins/tabulator10/Variables.def"
#include "tablecalc/InstanceVariables.inc"

inline constexpr TableCalcInstance Instance =
    MakeTableCalcInstance(Signature, VariableNames, "y", ArgumentNames, "QevZ91RhoTableCalc10.mdl", DefaultModelText,
                          BuiltInFunctionTitle, BuiltInFunctionText, &MainFunction);

}  // namespace tabulator10
