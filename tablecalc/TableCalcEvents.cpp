// The table calculator's events besides the calculation step: the exchanges with linked blocks,
// the loop report, the saved settings, the setup window and the host's model, help and drawing
// events.
#include <array>

#include "framework/ServiceTable.h"
#include "support/files/SetupText.h"
#include "support/files/Z91ModelFile.h"
#include "support/files/Z91SavedModel.h"
#include "support/presentation/Z91Appearance.h"
#include "support/presentation/Z91Language.h"
#include "support/tool/Z91Tool.h"
#include "tablecalc/SetupDialog.h"
#include "tablecalc/TableCalcModel.h"

namespace {

// The function accept and the block-text editor both take this path, so both work from the same
// template. $KIVINCLUDE$ is handed on unexpanded.
constexpr char TemplatePath[] = "$KIVINCLUDE$\\KivZ91Rho\\QevZ91RhoTableCalc.mdl";
constexpr char HelpTopic[] = "Z91RhoTableCalc";
// The caption is spelled as CP1251 byte escapes, so its bytes do not depend on the encoding of the
// source file.
constexpr char BuilderCaption[] =
    "\xD4\xEE\xF0\xEC\xE8\xF0\xEE\xE2\xE0\xED\xE8\xE5 \xF2\xE0\xE1\xEB\xE8\xF6";  // "Формирование таблиц"
constexpr int32_t LoopIcon = 27;
// The host's own "model changed" bit of a block's flags.
constexpr uint32_t HostModelChangedFlag = 0x800;
// The host state in which a loaded block passes its function on.
constexpr int32_t SystemIntState = 2;
constexpr int32_t StateLoadingToSend = 11;

}  // namespace

// An empty received text counts as none received. The pointer is borrowed, from ReceivedModelText
// or from the instance, so call this again after an accept, which may replace the received text,
// instead of keeping an earlier result.
const char* TableCalcModel::CurrentModelText() const {
    const char* received = ReceivedModelText.text;
    return received != nullptr && received[0] != '\0' ? received : instance.defaultModelText;
}

// The order here must stay that of ParamHandles: the instance's parameters first, then the three
// range values. The list is cleared first, so registering again starts from an empty one.
void TableCalcModel::RegisterTransferParams() {
    transfer.ClearParams();
    transfer.ReserveParams(WatchedCount());
    int32_t e = 0;
    for (; e < instance.parameterCount; ++e)
        ParamHandles[e] = transfer.AddVariableParam(instance.parameterNames[static_cast<std::size_t>(e)], 0, 0,
                                                    parameters[e].varIndex, &parameters[e]);
    // The range values share the swept argument's name and are told apart by the number 2, 3 or 4.
    // With two parameters, e goes on from 2, so Arg_min, Arg_max and Arg_step take handles 2, 3
    // and 4.
    DoubleVariable* range[] = {&Arg_min, &Arg_max, &Arg_step};
    for (int32_t r = 0; r < 3; ++r, ++e)
        ParamHandles[e] = transfer.AddVariableParam(instance.sweptName, 2 + r, 0, range[r]->varIndex, range[r]);
}

// The number alone decides which record type data is cast to, so the two must match. Only case 0
// answers with a value of its own; the other cases, unknown numbers included, give back the
// caller's result.
int32_t TableCalcModel::HandleFunctionCall(int n, void* data, int32_t result) {
    switch (n) {
        case 0:
            return AnswerIsFuncSource();
        case 1:
            OnAcceptFunction(static_cast<AcceptFunctionRecord*>(data));
            return result;
        case 2:
            OnAcceptParameter(static_cast<AcceptParameterRecord*>(data));
            return result;
        case 3:
            OnIsParameterTransferredWithFunc(static_cast<IsParameterTransferredWithFuncRecord*>(data));
            return result;
        case 4:
            OnCheckParamTransfer(static_cast<CheckParamTransferRecord*>(data));
            return result;
        default:
            return result;
    }
}

void TableCalcModel::OnAcceptFunction(AcceptFunctionRecord* data) {
    Z91_Propagation* propagation = Z91_GetPropagation(data);
    // A function that returns to this block is neither accepted nor sent on, which ends the
    // circle. With A linked to B and B back to A, the second arrival at A finds AcceptBusy still
    // set by the first. It only notes the loop, which RescanTransferTargets reports later.
    if (transfer.ComesRoundARing(propagation) || AcceptBusy != 0) {
        LoopPending = 1;
        return;
    }
    AcceptBusy = 1;
    try {
        // CurrentModelText is called a second time for the send, after the accept has had its
        // chance to fill ReceivedModelText, so linked blocks get the function now in force.
        if (Z91_AcceptFunction(record->block, TemplatePath, data, CurrentModelText(), &ReceivedModelText) != 0)
            Z91_SendFunction(record->block, FuncOut.varIndex, data->mode, CurrentModelText(), propagation);
    } catch (...) {
        // A failed accept leaves the block's function as it was; the next transfer tries again.
    }
    // Reached after a failure too, because the handler above swallows every exception. A flag left
    // set would make each later transfer look like a loop.
    AcceptBusy = 0;
}

void TableCalcModel::OnAcceptParameter(AcceptParameterRecord* data) {
    // ParamBusy is shared with OnIsParameterTransferredWithFunc, so either call arriving while the
    // other runs is dropped. Unlike a function loop, this is not reported.
    if (ParamBusy != 0) return;
    ParamBusy = 1;
    try {
        // A non-zero answer requests a new calculation through Start; with zero, both start
        // variables stay untouched.
        if (transfer.AcceptParameter(data, record->block) != 0) {
            Start.Set(1);
            Start_param.Set(Start.Get());
        }
    } catch (...) {
        // The value stays as it was.
    }
    ParamBusy = 0;
}

void TableCalcModel::OnIsParameterTransferredWithFunc(IsParameterTransferredWithFuncRecord* data) {
    if (ParamBusy != 0) return;
    ParamBusy = 1;
    try {
        // The connections are refreshed first, so that the answer rests on the present links.
        transfer.RefreshConnections(record->block);
        transfer.IsParameterTransferredWithFunc(record->block, data, FuncIn.varIndex);
    } catch (...) {
        // The asking block counts the parameter as not transferred.
    }
    ParamBusy = 0;
}

// This question concerns the output side, hence FuncOut, whereas the one above is answered for
// FuncIn.
void TableCalcModel::OnCheckParamTransfer(CheckParamTransferRecord* data) {
    try {
        transfer.CheckParamTransfer(record->block, FuncOut.varIndex, data);
    } catch (...) {
        // Nothing was reported for this block.
    }
}

void TableCalcModel::RescanTransferTargets() {
    // The error lasts from one scan to the next: a scan with no loop noted since the previous one
    // removes the icon and the hint.
    LoopError = 0;
    transfer.RefreshConnections(record->block);
    transfer.RebuildReceivers(record->block, FuncOut.varIndex);
    if (LoopPending != 0) {
        // Cleared before the message, so one noted loop gives one message, even if another scan
        // should arrive while it is shown.
        LoopPending = 0;
        LoopError = 1;
        Z91_LocalizedBlockMessage(Z91_Messages::FunctionTransferLoop, BuilderCaption, 0x30);
    }
}

void TableCalcModel::ShowLoopHint() {
    if (LoopError != 0) Z91_LocalizedHint(Z91_Messages::FunctionTransferLoop);
}

void TableCalcModel::DrawLoopIcon(const DrawRecord* draw) {
    if (LoopError == 0 || draw == nullptr) return;
    int32_t iconWidth = 0;
    int32_t iconHeight = 0;
    // Without a size from the host the icon cannot be centred, so none is drawn.
    if (KIV(kivXGGetStdIconSize)(LoopIcon, &iconWidth, &iconHeight) == 0) return;
    // Centred in the rectangle; 64 bits so that no size the host reports can overflow.
    const auto iconLeft = static_cast<int64_t>(draw->left) + (static_cast<int64_t>(draw->width) - iconWidth) / 2;
    // For example, top 10, height 40 and an icon 16 high give 10 + 24 / 2 = 22. An icon larger
    // than the rectangle gives a negative half: height 10 gives 10 - 3 = 7, and the icon overhangs
    // equally above and below.
    const auto iconTop = static_cast<int64_t>(draw->top) + (static_cast<int64_t>(draw->height) - iconHeight) / 2;
    KIV(kivXGDrawStdIcon)(static_cast<int32_t>(iconLeft), static_cast<int32_t>(iconTop), LoopIcon);
}

// Expects the settings to have been read already, since TR_params and TR_text are used below; rest
// is the text that follows them.
void TableCalcModel::AfterLoad(const char* rest) {
    // The null propagation marks a transfer that starts here and does not continue one received
    // from another block.
    if (KIV(kivGetSystemInt)(SystemIntState) == StateLoadingToSend)
        Z91_SendFunction(record->block, FuncOut.varIndex, 1, CurrentModelText(), nullptr);
    // A saved copy that could not be written leaves the old model in force: the user must know.
    if (Z91_LoadModelCopy(record->block, rest) == 0)
        Z91_LocalizedMessageBox(Z91_Messages::ModelWriteError, TableCalcCaption, TableCalcErrorFlags);
    // RecalcNeeded is 1 in a new model, so a loaded block starts calculating unless its flags
    // forbid it.
    if (RecalcNeeded != 0 && (record->flags & BLOCK_FLAG_NO_START) == 0) Start.Set(1);
    if (AppearanceToolAvailable != 0)
        Z91_ApplyBlockText(record->block, TR_params, TR_text.Read(), instance.builtInFunctionTitle, false,
                           instance.builtInFunctionText);
    // The flag is set or cleared on every load, so a value left from before cannot outlive a
    // change of TR_params or a missing tool.
    if (AppearanceToolAvailable != 0 && TR_params > 0)
        record->flags |= BLOCK_FLAG_TEXT_RECT;
    else
        record->flags &= ~static_cast<uint32_t>(BLOCK_FLAG_TEXT_RECT);
}

// Only the two help events write to result, and only when the file was shown; otherwise the
// caller's value stands.
void TableCalcModel::OnOtherEvent(uint32_t event, int32_t* result) {
    switch (event) {
        case BLOCK_EVENT_MODEL_REVERT:
            Z91_RestoreModelBackup(record->block);
            return;
        case BLOCK_EVENT_MODEL_COMMIT:
        case BLOCK_EVENT_MODEL_COMMIT_ALT:
            Z91_DropModelBackup(record->block);
            // The host is called only while its bit is still clear, so a repeated commit does not
            // set it again.
            if ((KIV(kivGetBlockFlags)(record->block) & HostModelChangedFlag) == 0)
                KIV(kivSetBlockFlags)(record->block, HostModelChangedFlag, HostModelChangedFlag);
            return;
        case BLOCK_EVENT_SEND_FUNCTION:
            Z91_ResendFunction(record->block, FuncIn.varIndex, FuncOut.varIndex, 0, CurrentModelText());
            return;
        case BLOCK_EVENT_SHOW_HELP:
            if (Z91_ShowHelpFile(HelpFileName, &HelpFileCache, HelpTopic) != 0) *result = BLOCK_RESULT_DONE;
            return;
        case BLOCK_EVENT_SHOW_SAMPLES:
            if (Z91_ShowHelpFile(SamplesFileName, &SamplesFileCache, HelpTopic) != 0) *result = BLOCK_RESULT_DONE;
            return;
        case BLOCK_EVENT_EDIT_TEXT:
            Z91_ToolEditBlockText(record->block, TemplatePath, TR_params, TR_text);
            return;
        default:
            return;
    }
}

void TableCalcModel::WriteSetupParameters() {
    const auto settings =
        TableCalcSetupSettings(tactcount_setup, noautostart_setup, TR_params, TR_text, StartCycles_setup);
    WriteSetupText(settings.data(), settings.size());
}

// Must list the same settings in the same order as WriteSetupParameters, or saved texts would be
// read into the wrong variables. The returned rest goes to AfterLoad.
const char* TableCalcModel::ReadSetupParameters(const char* text) {
    const auto settings =
        TableCalcSetupSettings(tactcount_setup, noautostart_setup, TR_params, TR_text, StartCycles_setup);
    return ReadSetupText(settings.data(), settings.size(), text);
}

void TableCalcModel::Setup(int32_t* result) {
    // The values are matched by position. Several are int32_t, so two exchanged by mistake would
    // still compile.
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

// The skeleton has bound the variables (and, for a save, written the settings first).
int32_t TableCalcModel::HandleEvent(uint32_t event, BlockRecord* /*r*/, void* extra, int32_t result) {
    switch (event) {
        case BLOCK_EVENT_SETUP:
            Setup(&result);
            return result;
        case BLOCK_EVENT_CALC_START:
            OnCalcStart();
            return result;
        case BLOCK_EVENT_CALC_RESET:
            ResetStoredInputs();
            return result;
        case BLOCK_EVENT_SCAN_LINKS:
            RescanTransferTargets();
            return result;
        case BLOCK_EVENT_GET_HINT:
            ShowLoopHint();
            return result;
        case BLOCK_EVENT_QUERY_HELP:
            SetHelpFileFlags(record);
            return result;
        case BLOCK_EVENT_LOAD_TEXT:
            // The settings are read while the argument is evaluated, hence before AfterLoad runs.
            // A null text is read as an empty one.
            AfterLoad(ReadSetupParameters(extra != nullptr ? static_cast<const char*>(extra) : ""));
            return result;
        case BLOCK_EVENT_SAVE_TEXT:
            AfterSave(record);
            return result;
        case BLOCK_EVENT_DRAW:
            DrawLoopIcon(static_cast<const DrawRecord*>(extra));
            return result;
        default:
            // Passed by address, so that a help event can change the answer returned below.
            OnOtherEvent(event, &result);
            return result;
    }
}
