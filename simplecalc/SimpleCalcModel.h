// The simple calculator: a block that evaluates its built-in function on its inputs at every step,
// passes changed function variables on to the blocks linked to its function output, takes part in
// the family's exchange of functions and parameter values, and hands its setup to the auxiliary
// tool.
#pragma once

#include <cstdint>

#include "abi/BlockAbi.h"
#include "abi/BlockTextRecords.h"
#include "abi/TransferRecords.h"
#include "framework/BlockVariables.h"
#include "framework/FunctionHolders.h"
#include "support/exchange/Z91FuncTransfer.h"
#include "support/strings/Z91String.h"

// Whether the auxiliary tool offers the block-appearance feature: asked again at every block's
// initialisation, the latest answer counting for the whole plug-in.
extern int32_t AppearanceToolAvailable;

class SimpleCalcModel {
public:
#define KIVBCPP_VARIABLE_TABLE "simplecalc/Variables.def"
#include "framework/ModelVariables.inc"

    // The watched function variables come first; only they are offered on change.
    static constexpr int ParamCount = 9;
    static constexpr int WatchedCount = 6;

    explicit SimpleCalcModel(BlockRecord* r);
    SimpleCalcModel(const SimpleCalcModel&) = delete;
    SimpleCalcModel& operator=(const SimpleCalcModel&) = delete;
    ~SimpleCalcModel();

    void PostInit();
    void RegisterTransferParams();
    void CalcStep(void* extra);
    void CheckInputs();
    void CopyInputsToArgs();
    void OnCalcStart();
    void ResetStoredInputs();

    int32_t HandleFunctionCall(int n, void* data, int32_t result);
    int32_t HandleEvent(uint32_t event, BlockRecord* r, void* extra, int32_t result);

    void Setup(int32_t* result);
    void WriteSetupParameters();
    const char* ReadSetupParameters(const char* text);
    void AfterLoad(const char* position);
    void RescanTransferTargets();
    void OnAcceptFunction(AcceptFunctionRecord* data);
    void OnAcceptParameter(AcceptParameterRecord* data);
    void OnIsParameterTransferredWithFunc(IsParameterTransferredWithFuncRecord* data);
    void OnCheckParamTransfer(CheckParamTransferRecord* data);
    void OnOtherEvent(uint32_t event, void* extra, int32_t* result);
    void DrawLoopIcon(const DrawRecord* draw);
    void ShowLoopHint();

    // The block's function: the one received over a function link, else the built-in one.
    const char* FunctionText() const;

    BlockRecord* record;
    StaticVariable staticVariable;
    int32_t TR_params = 0;
    DynStringVariable TR_text;
    kivbcppFunction0L isFuncSourceHolder;
    kivbcppFunction1L acceptFunctionHolder;
    kivbcppFunction2L acceptParameterHolder;
    kivbcppFunction3L isParameterTransferredHolder;
    kivbcppFunction4L checkParamTransferHolder;
    Z91_String ReceivedModelText;
    int32_t AcceptBusy = 0;
    int32_t LoopPending = 0;
    int32_t LoopError = 0;
    int32_t ParamBusy = 0;
    double ArgumentRecord[ParamCount];
    Z91_FuncTransfer transfer;
    Z91_TransferParam* ParamHandles[ParamCount] = {};
    double StoredInputs[ParamCount] = {};

private:
    // The nine parameter inputs in registration order: y, a, b, xmax, c, k, then the settings.
    DoubleVariable* ParamInput(int i);
    void RaiseStart();
    void UpdateTextRectFlag();
};
