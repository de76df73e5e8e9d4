// What the table calculator adds to the calculators' shared events: its swept range in the
// exchange, the host's "model changed" flag on a commit, and its setup window.
#include "abi/HostMeanings.h"
#include "framework/ServiceTable.h"
#include "models/TableCalc/SetupDialog.h"
#include "models/TableCalc/TableCalcModel.h"

// The range travels under the swept argument's name, its three values told apart by their sub-id.
void TableCalcModel::RegisterRange(int32_t firstEntry) {
    DoubleVariable* range[] = {&Arg_min, &Arg_max, &Arg_step};
    for (int32_t r = 0; r < RangeCount; ++r)
        ParamHandles[firstEntry + r] =
            transfer.AddVariableParam(instance.sweptName, 2 + r, 0, range[r]->varIndex, range[r]);
}

void TableCalcModel::AfterModelCommitted() {
    // The bit is the one that also marks a block with help; what it means after a commit is the
    // host's.
    if ((KIV(kivGetBlockFlags)(record->block) & BLOCK_FLAG_HAS_HELP) == 0)
        KIV(kivSetBlockFlags)(record->block, BLOCK_FLAG_HAS_HELP, BLOCK_FLAG_HAS_HELP);
}

void TableCalcModel::Setup(int32_t* result) {
    TableCalcSetupTarget target{record,
                                FuncIn.varIndex,
                                tactcount_setup,
                                noautostart_setup,
                                StartCycles_setup,
                                TR_params,
                                TR_text,
                                RecalcNeeded,
                                Start,
                                AppearanceToolAvailable != 0,
                                instance.builtInFunctionTitle,
                                instance.builtInFunctionText};
    TableCalcSetup(target, result);
}
