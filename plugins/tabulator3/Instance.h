// tabulator3 as an instance of the table calculator.
#pragma once

#include "plugins/tabulator3/DefaultModelText.h"
#include "plugins/tabulator3/UserFunction.h"
#include "tablecalc/TableCalcInstance.h"

namespace tabulator3 {

#define KIVBCPP_VARIABLE_TABLE "plugins/tabulator3/Variables.def"
#include "tablecalc/InstanceVariables.inc"

inline constexpr TableCalcInstance Instance =
    MakeTableCalcInstance(Signature, VariableNames, "x", ArgumentNames, "QevZ91RhoTableCalc3.mdl", DefaultModelText,
                          BuiltInFunctionTitle, BuiltInFunctionText, &MainFunction);

}  // namespace tabulator3
