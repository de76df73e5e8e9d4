// What the table calculator adds to the calculators' shared events: its swept range in the
// exchange, the host's "model changed" flag on a commit, and its setup window.
#include "framework/ServiceTable.h"
#include "models/TableCalc/SetupDialog.h"
#include "models/TableCalc/TableCalcModel.h"

namespace {

// The host's own "model changed" bit of a block's flags.
constexpr uint32_t HostModelChangedFlag = 0x800;

}  // namespace

// The range travels under the swept argument's name, its three values told apart by their sub-id.
void TableCalcModel::RegisterRange(int32_t firstEntry) {
    DoubleVariable* range[] = {&Arg_min, &Arg_max, &Arg_step};
    for (int32_t r = 0; r < RangeCount; ++r)
        ParamHandles[firstEntry + r] =
            transfer.AddVariableParam(instance.sweptName, 2 + r, 0, range[r]->varIndex, range[r]);
}

void TableCalcModel::AfterModelCommitted() {
    if ((KIV(kivGetBlockFlags)(record->block) & HostModelChangedFlag) == 0)
        KIV(kivSetBlockFlags)(record->block, HostModelChangedFlag, HostModelChangedFlag);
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
