// tabulator9 as an instance of the table calculator.
#pragma once

#include "plugins/tabulator9/DefaultModelText.h"
#include "plugins/tabulator9/UserFunction.h"
#include "tablecalc/TableCalcInstance.h"

namespace tabulator9 {

#define KIVBCPP_VARIABLE_TABLE "plugins/tabulator9/Variables.def"
#include "tablecalc/InstanceVariables.inc"

inline constexpr TableCalcInstance Instance =
    MakeTableCalcInstance(Signature, VariableNames, "x", ArgumentNames, "QevZ91RhoTableCalc9.mdl", DefaultModelText,
                          BuiltInFunctionTitle, BuiltInFunctionText, &MainFunction);

}  // namespace tabulator9
