// evaluator7: the simple calculator with the integral of a product built in.
#include "framework/EntryPoint.h"
#include "plugins/evaluator7/DefaultModelText.h"
#include "plugins/evaluator7/UserFunction.h"
#include "simplecalc/SimpleCalcInstance.h"
#include "simplecalc/SimpleCalcModel.h"

const SimpleCalcInstance TheSimpleCalcInstance{evaluator7::MainFunction, evaluator7::DefaultModelText,
                                               evaluator7::BuiltInFunctionTitle, evaluator7::BuiltInFunctionText,
                                               "Z91_FCalc7.mdl"};

KIVBCPP_BLOCK_ENTRY_POINT(SimpleCalcModel)
