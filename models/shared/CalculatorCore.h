// The half that every calculator shares: the five cross-block functions of the family's exchange
// (function source, accepted functions and parameters, the transfer questions), ring detection and
// its report, the watched inputs offered on change, the argument record, the saved settings, the
// after-load rules and the host's model, help, appearance and drawing events.
//
// A calculator derives from CalculatorCore<Calculator> and brings, besides its variable table:
//   static constexpr CalculatorTexts Texts            its caption, template and help topic
//   static constexpr int32_t RangeCount               watched inputs after the parameters
//   double RangeValue(int32_t r)                      the value of range input r
//   void RegisterRange(int32_t firstEntry)            registers those inputs for the exchange
//   void AfterAcceptedFunction()                      what a function received and taken does
//   void AfterAcceptedParameter()                     what a parameter value received does
//   void AfterModelCommitted()                        what a committed model change does
//   bool StartsAfterLoad() const                      whether a load raises Start
//   auto SetupSettings()                              the settings its saved text carries
//   void Setup(int32_t* result)                       its setup
//   void OnCalcStart()                                the calculation start
// Every call to them is resolved at compile time: nothing on a step goes through a table.
#pragma once

#include <cstdint>

#include "abi/BlockAbi.h"
#include "abi/BlockTextRecords.h"
#include "abi/HostMeanings.h"
#include "abi/TransferRecords.h"
#include "framework/BlockVariables.h"
#include "framework/FunctionHolders.h"
#include "framework/HugeDouble.h"
#include "framework/ServiceTable.h"
#include "models/shared/CalculatorInstance.h"
#include "support/exchange/Z91FuncTransfer.h"
#include "support/files/SetupText.h"
#include "support/files/Z91ModelFile.h"
#include "support/files/Z91SavedModel.h"
#include "support/presentation/Z91Appearance.h"
#include "support/presentation/Z91Language.h"
#include "support/strings/Z91String.h"
#include "support/tool/Z91Tool.h"

// Whether the auxiliary tool offers the block-appearance feature: asked again at every block's
// initialisation, the latest answer counting for the whole plug-in.
extern int32_t AppearanceToolAvailable;

struct CalculatorTexts {
    const char* caption;  // of the calculator's messages
    const char* templatePath;
    const char* helpTopic;
};

namespace calculatorcore {

// Runs a handler's work with its busy flag set, so that a call arriving meanwhile can be told; the
// flag is cleared also when the work throws, which ends the work and nothing else.
template <class Work>
void WhileBusy(int32_t& busy, Work work) {
    busy = 1;
    try {
        work();
    } catch (...) {
    }
    busy = 0;
}

// The loop icon centred in the drawing rectangle, when the last link scan found a ring.
void DrawLoopIcon(const DrawRecord* draw);

}  // namespace calculatorcore

template <class Calculator>
class CalculatorCore {
public:
    static constexpr int32_t MaxWatched = CalculatorInstance::MaxParameters + 3;

    CalculatorCore(BlockRecord* r, const CalculatorInstance& i)
        : record(r), instance(i), modelFileVariable(i.modelFileName) {
        TR_text.Assign("");
        kivbcppFunction* holders[] = {&function0, &function1, &function2, &function3, &function4};
        for (int n = 0; n < CrossBlockFunctionCount; ++n) {
            if (const kivbcppFunction* global = GlobalFunction(n)) holders[n]->Assign(*global);
        }
    }
    CalculatorCore(const CalculatorCore&) = delete;
    CalculatorCore& operator=(const CalculatorCore&) = delete;

    void PostInit() {
        record->flags |= BLOCK_FLAG_BIT9 | BLOCK_FLAG_BIT10;
        LoopError = ParamBusy = LoopPending = AcceptBusy = 0;
        for (Z91_TransferParam*& handle : ParamHandles) handle = nullptr;
        ResetStoredInputs();
        AppearanceToolAvailable = Z91_ToolProbe();
    }

    // The instance's parameters, which follow the calculator's shared variables; the binding of
    // the shared variables calls it, so that the whole variable list is bound in one step.
    void BindFurtherVariables(unsigned char* area) {
        for (int32_t p = 0; p < instance.parameterCount; ++p) {
            parameters[p].varIndex = Calculator::VariableCount + p;
            parameters[p].valueAddress = area + Calculator::AreaSize + static_cast<std::size_t>(p) * sizeof(double);
        }
    }

    void RegisterTransferParams() {
        transfer.ClearParams();
        transfer.ReserveParams(WatchedCount());
        for (int32_t p = 0; p < instance.parameterCount; ++p)
            ParamHandles[p] = transfer.AddVariableParam(instance.parameterNames[static_cast<std::size_t>(p)], 0, 0,
                                                        parameters[p].varIndex, &parameters[p]);
        if constexpr (Calculator::RangeCount > 0) Self().RegisterRange(instance.parameterCount);
    }

    // Offers every watched input that changed from its stored copy to the linked blocks and, when
    // one did, stores them all; whether one did.
    bool OfferChangedInputs() {
        const int32_t count = WatchedCount();
        bool changed = false;
        for (int32_t e = 0; e < count; ++e) {
            if (!IsWatched(e) || !ValueChanged(WatchedValue(e), StoredInputs[e])) continue;
            changed = true;
            transfer.SendParameter(ParamHandles[e], 1);
        }
        if (!changed) return false;
        for (int32_t e = 0; e < count; ++e) {
            if (IsWatched(e)) StoredInputs[e] = WatchedValue(e);
        }
        return true;
    }

    void CopyInputsToArgs() {
        for (int32_t p = 0; p < instance.parameterCount; ++p)
            ArgumentRecord[instance.parameterSlot[static_cast<std::size_t>(p)]] = parameters[p].Get();
    }

    void ResetStoredInputs() {
        for (double& stored : StoredInputs) stored = HugeDouble;
    }

    // The block's function: the one received over a function link, else the built-in one.
    const char* FunctionText() const {
        const char* received = ReceivedModelText.text;
        return received != nullptr && received[0] != '\0' ? received : instance.defaultModelText;
    }

    int32_t HandleFunctionCall(int n, void* data, int32_t result) {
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

    // The skeleton has bound the variables (and, for a save, written the settings first).
    int32_t HandleEvent(uint32_t event, BlockRecord* /*r*/, void* extra, int32_t result) {
        switch (event) {
            case BLOCK_EVENT_SAVE_TEXT:
                AfterSave(record);
                break;
            case BLOCK_EVENT_SETUP:
                Self().Setup(&result);
                break;
            case BLOCK_EVENT_CALC_START:
                Self().OnCalcStart();
                break;
            case BLOCK_EVENT_CALC_RESET:
                ResetStoredInputs();
                break;
            case BLOCK_EVENT_SCAN_LINKS:
                RescanTransferTargets();
                break;
            case BLOCK_EVENT_GET_HINT:
                if (LoopError != 0) Z91_LocalizedHint(Z91_Messages::FunctionTransferLoop);
                break;
            case BLOCK_EVENT_QUERY_HELP:
                SetHelpFileFlags(record);
                break;
            case BLOCK_EVENT_LOAD_TEXT:
                AfterLoad(ReadSetupParameters(extra != nullptr ? static_cast<const char*>(extra) : ""));
                break;
            case BLOCK_EVENT_DRAW:
                if (LoopError != 0) calculatorcore::DrawLoopIcon(static_cast<const DrawRecord*>(extra));
                break;
            default:
                OnOtherEvent(event, &result);
                break;
        }
        return result;
    }

    void WriteSetupParameters() {
        const auto settings = Self().SetupSettings();
        WriteSetupText(settings.data(), settings.size());
    }

    const char* ReadSetupParameters(const char* text) {
        const auto settings = Self().SetupSettings();
        return ReadSetupText(settings.data(), settings.size(), text);
    }

    BlockRecord* record;
    const CalculatorInstance& instance;
    DoubleVariable parameters[CalculatorInstance::MaxParameters];
    StaticVariable modelFileVariable;
    int32_t TR_params = 0;
    DynStringVariable TR_text;

    kivbcppFunction0L function0;
    kivbcppFunction1L function1;
    kivbcppFunction2L function2;
    kivbcppFunction3L function3;
    kivbcppFunction4L function4;

    Z91_String ReceivedModelText;
    int32_t AcceptBusy = 0;
    int32_t LoopPending = 0;
    int32_t LoopError = 0;
    int32_t ParamBusy = 0;
    double ArgumentRecord[CalculatorInstance::MaxArguments] = {};
    Z91_FuncTransfer transfer;
    // The parameters first, then the calculator's range inputs.
    Z91_TransferParam* ParamHandles[MaxWatched] = {};
    double StoredInputs[MaxWatched] = {};

protected:
    ~CalculatorCore() = default;

    // Start raised, unless the block is one that the host does not start.
    void RaiseStart() {
        if ((record->flags & BLOCK_FLAG_NO_START) == 0) Self().Start.Set(1);
    }

    void UpdateTextRectFlag() {
        if (AppearanceToolAvailable != 0 && TR_params > 0)
            record->flags |= BLOCK_FLAG_TEXT_RECT;
        else
            record->flags &= ~static_cast<uint32_t>(BLOCK_FLAG_TEXT_RECT);
    }

private:
    Calculator& Self() { return static_cast<Calculator&>(*this); }

    int32_t WatchedCount() const { return instance.parameterCount + Calculator::RangeCount; }
    bool IsWatched(int32_t entry) const {
        return entry >= instance.parameterCount || instance.watched[static_cast<std::size_t>(entry)];
    }
    double WatchedValue(int32_t entry) {
        if constexpr (Calculator::RangeCount > 0) {
            if (entry >= instance.parameterCount) return Self().RangeValue(entry - instance.parameterCount);
        }
        return parameters[entry].Get();
    }

    // A record without a propagation (too short, or none at all) is tested only against the busy
    // flag; the support readers take a short or null record as no delivery.
    void OnAcceptFunction(AcceptFunctionRecord* data) {
        Z91_Propagation* propagation = Z91_GetPropagation(data);
        // A function that comes back round a ring, or arrives while this block is still passing one
        // on, is reported at the next link scan instead of going round again.
        if (transfer.ComesRoundARing(propagation) || AcceptBusy != 0) {
            LoopPending = 1;
            return;
        }
        calculatorcore::WhileBusy(AcceptBusy, [&] {
            // The current text may be the received one, which the acceptance replaces: it compares
            // the two before it takes the new one.
            if (Z91_AcceptFunction(record->block, Calculator::Texts.templatePath, data, FunctionText(),
                                   &ReceivedModelText) != 0) {
                Z91_SendFunction(record->block, Self().FuncOut.varIndex, data->mode, FunctionText(), propagation);
                Self().AfterAcceptedFunction();
            }
        });
    }

    void OnAcceptParameter(AcceptParameterRecord* data) {
        if (ParamBusy != 0) return;
        calculatorcore::WhileBusy(ParamBusy, [&] {
            if (transfer.AcceptParameter(data, record->block) != 0) Self().AfterAcceptedParameter();
        });
    }

    // Tells an asker which of this block's parameters arrive with the function.
    void OnIsParameterTransferredWithFunc(IsParameterTransferredWithFuncRecord* data) {
        if (ParamBusy != 0) return;
        calculatorcore::WhileBusy(ParamBusy, [&] {
            transfer.RefreshConnections(record->block);
            transfer.IsParameterTransferredWithFunc(record->block, data, Self().FuncIn.varIndex);
        });
    }

    void OnCheckParamTransfer(CheckParamTransferRecord* data) {
        try {
            transfer.CheckParamTransfer(record->block, Self().FuncOut.varIndex, data);
        } catch (...) {
            // Nothing was reported for this block.
        }
    }

    void RescanTransferTargets() {
        LoopError = 0;
        transfer.RefreshConnections(record->block);
        transfer.RebuildReceivers(record->block, Self().FuncOut.varIndex);
        if (LoopPending == 0) return;
        LoopPending = 0;
        LoopError = 1;
        Z91_LocalizedBlockMessage(Z91_Messages::FunctionTransferLoop, Calculator::Texts.caption, MESSAGE_BOX_WARNING);
    }

    void AfterLoad(const char* position) {
        const KivHandle block = record->block;
        if (KIV(kivGetSystemInt)(SYSTEM_INT_STATE) == SYSTEM_STATE_LOADED_SYSTEM)
            Z91_SendFunction(block, Self().FuncOut.varIndex, 1, FunctionText(), nullptr);
        // A saved copy that could not be written leaves the old model in force: the user must know.
        if (Z91_LoadModelCopy(block, position) == 0)
            Z91_LocalizedMessageBox(Z91_Messages::ModelWriteError, Calculator::Texts.caption, MESSAGE_BOX_ERROR);
        if (Self().StartsAfterLoad()) RaiseStart();
        if (AppearanceToolAvailable != 0)
            Z91_ApplyBlockText(block, TR_params, TR_text.Read(), instance.builtInFunctionTitle, false,
                               instance.builtInFunctionText);
        UpdateTextRectFlag();
    }

    void OnOtherEvent(uint32_t event, int32_t* result) {
        const KivHandle block = record->block;
        switch (event) {
            case BLOCK_EVENT_MODEL_REVERT:
                Z91_RestoreModelBackup(block);
                break;
            case BLOCK_EVENT_MODEL_COMMIT:
            case BLOCK_EVENT_MODEL_COMMIT_ALT:
                Z91_DropModelBackup(block);
                Self().AfterModelCommitted();
                break;
            case BLOCK_EVENT_SEND_FUNCTION:
                Z91_ResendFunction(block, Self().FuncIn.varIndex, Self().FuncOut.varIndex, 0, FunctionText());
                break;
            case BLOCK_EVENT_SHOW_HELP:
                if (Z91_ShowHelpFile(HelpFileName, &HelpFileCache, Calculator::Texts.helpTopic) != 0)
                    *result = BLOCK_RESULT_DONE;
                break;
            case BLOCK_EVENT_SHOW_SAMPLES:
                if (Z91_ShowHelpFile(SamplesFileName, &SamplesFileCache, Calculator::Texts.helpTopic) != 0)
                    *result = BLOCK_RESULT_DONE;
                break;
            case BLOCK_EVENT_EDIT_TEXT:
                Z91_ToolEditBlockText(block, Calculator::Texts.templatePath, TR_params, TR_text);
                break;
            default:
                break;
        }
    }
};
