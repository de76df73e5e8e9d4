/*
 * Runs a calculator block that evaluates one built-in function and passes function texts and
 * parameter values on to linked blocks. Block events come in through HandleEvent, numbered calls
 * from other blocks through HandleFunctionCall, and the calculation through CalcStep. ParamInput
 * fixes the input order that registration, change detection and the argument record share. A text
 * taken in by OnAcceptFunction replaces the default in FunctionText, while CalcStep calls the
 * instance's mainFunction. Busy flags turn away nested calls, and a transfer loop goes from
 * LoopPending to LoopError, which the icon and the hint read.
 */
#include "simplecalc/SimpleCalcModel.h"

#include <cstring>

#include "framework/HugeDouble.h"
#include "framework/ServiceTable.h"
#include "simplecalc/SimpleCalcInstance.h"
#include "support/files/SetupText.h"
#include "support/files/Z91ModelFile.h"
#include "support/files/Z91SavedModel.h"
#include "support/presentation/Z91Appearance.h"
#include "support/presentation/Z91Language.h"
#include "support/tool/Z91Tool.h"

// Shared by all blocks of the plugin and probed again in each PostInit; zero keeps the appearance
// text from being applied.
int32_t AppearanceToolAvailable = 0;

namespace {

// "Вычисление функции"
constexpr char Caption[] = "\xC2\xFB\xF7\xE8\xF1\xEB\xE5\xED\xE8\xE5 \xF4\xF3\xED\xEA\xF6\xE8\xE8";
constexpr char TemplatePath[] = "$KIVINCLUDE$\\KivZ91Rho\\QevZ91RhoSimpleCalc.mdl";
constexpr char HelpTopic[] = "Z91RhoSimpleCalc";
// The host's state key whose value 11 asks a loaded block to send its function on.
constexpr int32_t StateKey = 2;
constexpr int32_t SendFunctionOnLoad = 11;
constexpr int32_t LoopIcon = 27;
constexpr int32_t WarningFlags = 0x30;
constexpr int32_t ErrorFlags = 0x10;

// A null pointer and a zero-length text both count as empty.
bool IsEmpty(const Z91_String& text) {
    return text.text == nullptr || text.text[0] == '\0';
}

// Runs a handler's work with its busy flag set, so that a call arriving meanwhile can be told; the
// flag is cleared also when the work throws, which ends the work and nothing else.
template <class Work>
void WhileBusy(int32_t& busy, Work work) {
    busy = 1;
    try {
        work();
    } catch (...) {
    }
    // Reached after a throw as well; a flag left at 1 would make the handlers turn away every
    // later call.
    busy = 0;
}

// A function the host does not provide leaves the holder as it was constructed.
void AssignHolder(kivbcppFunction& holder, int n) {
    if (const kivbcppFunction* global = GlobalFunction(n)) holder.Assign(*global);
}

}  // namespace

// The numbers given to AssignHolder are the ones HandleFunctionCall switches on, so the two lists
// must change together.
SimpleCalcModel::SimpleCalcModel(BlockRecord* r) : record(r), staticVariable(TheSimpleCalcInstance.modelFileName) {
    TR_text.Assign("");
    AssignHolder(isFuncSourceHolder, 0);
    AssignHolder(acceptFunctionHolder, 1);
    AssignHolder(acceptParameterHolder, 2);
    AssignHolder(isParameterTransferredHolder, 3);
    AssignHolder(checkParamTransferHolder, 4);
}

SimpleCalcModel::~SimpleCalcModel() = default;

void SimpleCalcModel::PostInit() {
    record->flags |= BLOCK_FLAG_BIT9 | BLOCK_FLAG_BIT10;
    LoopError = 0;
    ParamBusy = 0;
    LoopPending = 0;
    AcceptBusy = 0;
    // The handles stay null until RegisterTransferParams fills them.
    for (int i = 0; i < ParamCount; ++i) ParamHandles[i] = nullptr;
    ResetStoredInputs();
    AppearanceToolAvailable = Z91_ToolProbe();
}

// The six function variables come first, then the three settings. ParamHandles and StoredInputs
// use the same index, and CopyInputsToArgs relies on this order for its rotation. The index must
// lie in 0 to ParamCount - 1, as it is not checked.
DoubleVariable* SimpleCalcModel::ParamInput(int i) {
    DoubleVariable* const inputs[ParamCount] = {
        &y, &a, &b, &xmax, &c, &k, &z91_1E100000_min, &z91_1E100000_max, &z91_1E100000_step};
    return inputs[i];
}

void SimpleCalcModel::RegisterTransferParams() {
    // Clearing first lets a repeated registration replace the old parameters instead of adding to
    // them.
    transfer.ClearParams();
    transfer.ReserveParams(ParamCount);
    for (int i = 0; i < ParamCount; ++i) {
        DoubleVariable* input = ParamInput(i);
        ParamHandles[i] = transfer.AddVariableParam(Names[input->varIndex], 0, 0, input->varIndex, input);
    }
}

// Changed inputs are announced to the linked blocks before the function runs, and the record is
// refilled at each step, so the function sees the current inputs even when none was flagged as
// changed.
void SimpleCalcModel::CalcStep(void* /*extra*/) {
    CheckInputs();
    CopyInputsToArgs();
    double value = HugeDouble;
    try {
        value = TheSimpleCalcInstance.mainFunction(ArgumentRecord);
    } catch (...) {
        // A function that throws yields HugeDouble as the result, and the exception does not reach
        // the host.
        value = HugeDouble;
    }
    Result.Set(value);
}

void SimpleCalcModel::CheckInputs() {
    if (Inputs_changed.Get() == 0) return;
    // Cleared before the comparison, so one raised flag leads to one check.
    Inputs_changed.Set(0);
    bool changed = false;
    for (int i = 0; i < WatchedCount; ++i) {
        if (!ValueChanged(ParamInput(i)->Get(), StoredInputs[i])) continue;
        changed = true;
        // Only the inputs that differ are sent, each through the handle kept at its own index.
        transfer.SendParameter(ParamHandles[i], 1);
    }
    if (!changed) return;
    // Stored after the sending loop, and for all watched inputs at once, so the comparisons above
    // all work against the previous set.
    for (int i = 0; i < WatchedCount; ++i) StoredInputs[i] = ParamInput(i)->Get();
}

void SimpleCalcModel::CopyInputsToArgs() {
    // The settings come first in the record, then the function variables.
    for (int i = 0; i < ParamCount; ++i) ArgumentRecord[(i + 3) % ParamCount] = ParamInput(i)->Get();
}

// Sets Start whatever the block's flags say, unlike RaiseStart.
void SimpleCalcModel::OnCalcStart() {
    Start.Set(1);
}

// HugeDouble stands for "nothing seen yet", so a new run does not compare its inputs with those of
// an earlier one.
void SimpleCalcModel::ResetStoredInputs() {
    for (double& stored : StoredInputs) stored = HugeDouble;
}

// Used after setup and loading, where a block flagged against starting must stay idle.
void SimpleCalcModel::RaiseStart() {
    if ((record->flags & BLOCK_FLAG_NO_START) == 0) Start.Set(1);
}

// Depends on both the tool and TR_params, so it has to run again whenever TR_params is replaced,
// as Setup and AfterLoad do.
void SimpleCalcModel::UpdateTextRectFlag() {
    if (AppearanceToolAvailable != 0 && TR_params > 0)
        record->flags |= BLOCK_FLAG_TEXT_RECT;
    else
        record->flags &= ~BLOCK_FLAG_TEXT_RECT;
}

// The pointer may lead into ReceivedModelText and must not be kept across a change of that string.
const char* SimpleCalcModel::FunctionText() const {
    return IsEmpty(ReceivedModelText) ? TheSimpleCalcInstance.defaultModelText : ReceivedModelText.Text();
}

// Only case 0 produces its own answer; the others reply through the record in data and return the
// caller's result unchanged, as does an unknown number.
int32_t SimpleCalcModel::HandleFunctionCall(int n, void* data, int32_t result) {
    switch (n) {
        case 0:
            return AnswerIsFuncSource();
        case 1:
            OnAcceptFunction(static_cast<AcceptFunctionRecord*>(data));
            break;
        case 2:
            OnAcceptParameter(static_cast<AcceptParameterRecord*>(data));
            break;
        case 3:
            OnIsParameterTransferredWithFunc(static_cast<IsParameterTransferredWithFuncRecord*>(data));
            break;
        case 4:
            OnCheckParamTransfer(static_cast<CheckParamTransferRecord*>(data));
            break;
        default:
            break;
    }
    return result;
}

// The skeleton has bound the variables (and, for a save, written the setup text first).
int32_t SimpleCalcModel::HandleEvent(uint32_t event, BlockRecord* /*r*/, void* extra, int32_t result) {
    switch (event) {
        case BLOCK_EVENT_SAVE_TEXT:
            AfterSave(record);
            break;
        case BLOCK_EVENT_SETUP:
            Setup(&result);
            break;
        case BLOCK_EVENT_CALC_START:
            OnCalcStart();
            break;
        case BLOCK_EVENT_CALC_RESET:
            ResetStoredInputs();
            break;
        case BLOCK_EVENT_SCAN_LINKS:
            RescanTransferTargets();
            break;
        case BLOCK_EVENT_GET_HINT:
            ShowLoopHint();
            break;
        case BLOCK_EVENT_QUERY_HELP:
            SetHelpFileFlags(record);
            break;
        case BLOCK_EVENT_LOAD_TEXT: {
            const char* text = extra != nullptr ? static_cast<const char*>(extra) : "";
            // The settings are read before AfterLoad starts, since it uses TR_params and TR_text;
            // the position returned is where it looks for the saved model copy.
            AfterLoad(ReadSetupParameters(text));
            break;
        }
        case BLOCK_EVENT_DRAW:
            DrawLoopIcon(static_cast<const DrawRecord*>(extra));
            break;
        default:
            OnOtherEvent(event, extra, &result);
            break;
    }
    return result;
}

// Gathers the model, template and block information, lets the tool edit them, then takes over the
// appearance settings before the model is written. Returning early leaves the settings and the
// model file untouched.
void SimpleCalcModel::Setup(int32_t* result) {
    const KivHandle block = record->block;
    const BlockModelData* modelData = KIV(kivcompGetBlockModelData)(block);
    const bool fedBySource = Z91_HasFuncSource(block, FuncIn.varIndex);
    // Setup does not edit a model that is open in the editor: it asks for the editor to be closed
    // and brings it up.
    if (modelData != nullptr && KIV(kivcompIsEditorOpen)(modelData->modelId) != 0) {
        Z91_LocalizedMessageBox(Z91_Messages::CloseEditorForSetup, Caption, WarningFlags);
        KIV(kivcompOpenBlockModelEditor)(block);
        return;
    }

    Z91_String modelText;
    if (Z91_ReadModelText(block, &modelText) == 0) {
        Z91_LocalizedMessageBox(Z91_Messages::ErrorLoadingModel, Caption, ErrorFlags);
        // A model that cannot be read is reported, and setup goes on without its text.
        modelText.Assign(nullptr);
    }
    Z91_String templateText;
    if (Z91_ReadTextFile(TemplatePath, &templateText) == 0) {
        Z91_MessageBoxByKey(Z91_Messages::ErrorLoadingTemplate.fallback, Caption, ErrorFlags,
                            Z91_Messages::ErrorLoadingTemplate.key, nullptr, "%NAME", TemplatePath, nullptr);
        // A missing template is likewise reported without ending setup.
        templateText.Assign(nullptr);
    }
    Z91_String blockInfo;
    Z91_AppendBlockInfo(&blockInfo, block, FuncIn.varIndex);

    // The tool edits copies: a cancelled setup must leave the saved settings as they were.
    int32_t appearanceType = TR_params;
    Z91_String appearanceText;
    appearanceText.Assign(TR_text.Read());
    Z91_String newModelText;
    bool firstPass = true;
    int32_t answer = 0;
    for (;;) {
        KivHandle goTo = 0;
        answer =
            Z91_ToolEditModel(firstPass ? templateText.Text() : nullptr, modelText.Text(), nullptr, 1, &newModelText,
                              nullptr, nullptr, nullptr, nullptr, fedBySource ? "0" : "", nullptr,
                              IsEmpty(blockInfo) ? nullptr : blockInfo.Text(), &goTo, &appearanceType, &appearanceText);
        // Only a negative answer together with a block to show repeats the loop; any other answer
        // is final.
        if (answer >= 0 || goTo == 0) break;
        // The user asked to see another block; the editor resumes its session afterwards.
        Z91_ShowBlock(goTo, 1);
        // From the second pass on the template is passed as null, which tells the tool to resume
        // rather than start anew.
        firstPass = false;
    }
    // Zero or a negative answer means nothing was accepted, so the edited copies are dropped.
    if (answer <= 0) {
        *result = BLOCK_RESULT_NONE;
        return;
    }

    TR_params = appearanceType;
    TR_text.Assign(appearanceText.Text());
    UpdateTextRectFlag();
    // A tool that answered without a model text has nothing to write: the file keeps its model.
    if (!IsEmpty(newModelText) && std::strcmp(newModelText.Text(), modelText.Text()) != 0) {
        // The model is rebuilt only once the new text is in the file; a failed write is reported
        // and skips the rebuild.
        if (Z91_WriteModelTextString(block, &newModelText, 1) != 0)
            Z91_RebuildModel(block, 1);
        else
            Z91_LocalizedMessageBox(Z91_Messages::ModelWriteError, Caption, ErrorFlags);
    }
    // Also reached when the text was unchanged or its write failed, as the appearance settings
    // have been taken over by then.
    RaiseStart();
    *result = BLOCK_RESULT_DONE;
}

// Writing and reading build their list with the same SimpleCalcSetupSettings call, so a setting
// added there is both saved and restored.
void SimpleCalcModel::WriteSetupParameters() {
    const auto settings = SimpleCalcSetupSettings(TR_params, TR_text);
    WriteSetupText(settings.data(), settings.size());
}

const char* SimpleCalcModel::ReadSetupParameters(const char* text) {
    const auto settings = SimpleCalcSetupSettings(TR_params, TR_text);
    return ReadSetupText(settings.data(), settings.size(), text);
}

void SimpleCalcModel::AfterLoad(const char* position) {
    const KivHandle block = record->block;
    // The function is sent on only when the host's state asks for it, not at every load.
    if (KIV(kivGetSystemInt)(StateKey) == SendFunctionOnLoad)
        Z91_SendFunction(block, FuncOut.varIndex, 1, FunctionText(), nullptr);
    // A saved copy that could not be written leaves the old model in force: the user must know.
    if (Z91_LoadModelCopy(block, position) == 0)
        Z91_LocalizedMessageBox(Z91_Messages::ModelWriteError, Caption, ErrorFlags);
    RaiseStart();
    if (AppearanceToolAvailable != 0)
        Z91_ApplyBlockText(block, TR_params, TR_text.Read(), TheSimpleCalcInstance.functionTitle, false,
                           TheSimpleCalcInstance.functionText);
    UpdateTextRectFlag();
}

// The old loop mark is dropped first, so a loop that has been unlinked stops being shown after the
// next scan.
void SimpleCalcModel::RescanTransferTargets() {
    LoopError = 0;
    transfer.RefreshConnections(record->block);
    transfer.RebuildReceivers(record->block, FuncOut.varIndex);
    if (LoopPending == 0) return;
    // Each pending loop is reported once; LoopError then stays set until the next scan and keeps
    // the icon and hint visible.
    LoopPending = 0;
    LoopError = 1;
    Z91_LocalizedBlockMessage(Z91_Messages::FunctionTransferLoop, Caption, WarningFlags);
}

void SimpleCalcModel::OnAcceptFunction(AcceptFunctionRecord* data) {
    if (data == nullptr) return;
    Z91_Propagation* propagation = Z91_GetPropagation(data);
    // A function that has come round a ring, or arrives while one is being accepted, is not taken
    // in. It is only noted here, and RescanTransferTargets reports it later.
    if (transfer.ComesRoundARing(propagation) || AcceptBusy != 0) {
        LoopPending = 1;
        return;
    }
    WhileBusy(AcceptBusy, [&] {
        // The current text may be the received one, which the acceptance replaces.
        Z91_String current;
        current.Assign(FunctionText());
        if (Z91_AcceptFunction(record->block, TemplatePath, data, current.Text(), &ReceivedModelText) != 0) {
            // FunctionText is read again here and now gives the received text. Passing the
            // propagation on lets blocks further along recognise a ring.
            Z91_SendFunction(record->block, FuncOut.varIndex, data->mode, FunctionText(), propagation);
            Start.Set(1);
        }
    });
}

// Shares ParamBusy with OnIsParameterTransferredWithFunc, so while either runs, a nested call to
// either is ignored.
void SimpleCalcModel::OnAcceptParameter(AcceptParameterRecord* data) {
    if (ParamBusy != 0 || data == nullptr) return;
    WhileBusy(ParamBusy, [&] {
        if (transfer.AcceptParameter(data, record->block) == 1) Start.Set(1);
    });
}

// Answered as the table calculator answers it, so that an asker learns which of this block's
// parameters arrive with the function instead of hearing nothing.
void SimpleCalcModel::OnIsParameterTransferredWithFunc(IsParameterTransferredWithFuncRecord* data) {
    if (ParamBusy != 0 || data == nullptr) return;
    WhileBusy(ParamBusy, [&] {
        // Links are refreshed first, so the answer reflects the present connections.
        transfer.RefreshConnections(record->block);
        transfer.IsParameterTransferredWithFunc(record->block, data, FuncIn.varIndex);
    });
}

// Has no busy flag, so it also answers while another handler is at work; an exception ends the
// answer quietly.
void SimpleCalcModel::OnCheckParamTransfer(CheckParamTransferRecord* data) {
    if (data == nullptr) return;
    try {
        transfer.CheckParamTransfer(record->block, FuncOut.varIndex, data);
    } catch (...) {
    }
}

// The result changes only when a help file was actually shown; the other events leave the caller's
// value.
void SimpleCalcModel::OnOtherEvent(uint32_t event, void* /*extra*/, int32_t* result) {
    const KivHandle block = record->block;
    switch (event) {
        case BLOCK_EVENT_MODEL_REVERT:
            Z91_RestoreModelBackup(block);
            break;
        case BLOCK_EVENT_MODEL_COMMIT:
        case BLOCK_EVENT_MODEL_COMMIT_ALT:
            Z91_DropModelBackup(block);
            break;
        case BLOCK_EVENT_SEND_FUNCTION:
            Z91_ResendFunction(block, FuncIn.varIndex, FuncOut.varIndex, 0, FunctionText());
            break;
        case BLOCK_EVENT_SHOW_HELP:
            if (Z91_ShowHelpFile(HelpFileName, &HelpFileCache, HelpTopic) != 0) *result = BLOCK_RESULT_DONE;
            break;
        case BLOCK_EVENT_SHOW_SAMPLES:
            if (Z91_ShowHelpFile(SamplesFileName, &SamplesFileCache, HelpTopic) != 0) *result = BLOCK_RESULT_DONE;
            break;
        case BLOCK_EVENT_EDIT_TEXT:
            Z91_ToolEditBlockText(block, TemplatePath, TR_params, TR_text);
            break;
        default:
            break;
    }
}

void SimpleCalcModel::DrawLoopIcon(const DrawRecord* draw) {
    // Nothing is drawn unless the last scan reported a loop.
    if (LoopError == 0 || draw == nullptr) return;
    int32_t iconWidth = 0;
    int32_t iconHeight = 0;
    if (KIV(kivXGGetStdIconSize)(LoopIcon, &iconWidth, &iconHeight) == 0) return;
    // Centred in the rectangle; 64 bits so that no size the host reports can overflow.
    const auto iconLeft = static_cast<int64_t>(draw->left) + (static_cast<int64_t>(draw->width) - iconWidth) / 2;
    // With top 100, height 50 and an icon 32 high this gives 100 + 18 / 2 = 109. A rectangle 20
    // high gives 100 - 6 = 94, so a larger icon sticks out evenly on both sides.
    const auto iconTop = static_cast<int64_t>(draw->top) + (static_cast<int64_t>(draw->height) - iconHeight) / 2;
    KIV(kivXGDrawStdIcon)(static_cast<int32_t>(iconLeft), static_cast<int32_t>(iconTop), LoopIcon);
}

// Uses the same LoopError as the icon, so both appear and vanish together.
void SimpleCalcModel::ShowLoopHint() {
    if (LoopError != 0) Z91_LocalizedHint(Z91_Messages::FunctionTransferLoop);
}
