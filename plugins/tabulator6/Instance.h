// tabulator6 as an instance of the table calculator.
#pragma once

#include "plugins/tabulator6/DefaultModelText.h"
#include "plugins/tabulator6/UserFunction.h"
#include "tablecalc/TableCalcInstance.h"

namespace tabulator6 {

#define KIVBCPP_VARIABLE_TABLE "plugins/tabulator6/Variables.def"
#include "tablecalc/InstanceVariables.inc"

inline constexpr TableCalcInstance Instance =
    MakeTableCalcInstance(Signature, VariableNames, "y", ArgumentNames, "QevZ91RhoTableCalc6.mdl", DefaultModelText,
                          BuiltInFunctionTitle, BuiltInFunctionText, &MainFunction);

}  // namespace tabulator6
