// The table calculator: tabulates the user function built into its plug-in over a swept argument,
// a portion of grid points per calculation step, into the two-column Table output, and passes its
// function and changed parameter values on to the blocks linked to its function output.
#pragma once

#include <cstdint>

#include "abi/BlockAbi.h"
#include "abi/BlockTextRecords.h"
#include "abi/TransferRecords.h"
#include "framework/BlockVariables.h"
#include "framework/FunctionHolders.h"
#include "support/exchange/Z91FuncTransfer.h"
#include "support/strings/Z91String.h"
#include "tablecalc/TableCalcInstance.h"
#include "tablecalc/Z91Parameter.h"

// The tool's answer to its appearance probe at the latest block initialisation; shared by every
// block of the plug-in.
extern int32_t AppearanceToolAvailable;

class TableCalcModel {
public:
    static constexpr int32_t ModeIdle = 0;
    static constexpr int32_t ModeBuilding = 1;
    static constexpr int32_t MaxWatched = TableCalcInstance::MaxParameters + 3;
    // The longest a step goes on computing points, in milliseconds of the host's tick count.
    static constexpr uint32_t PortionTimeLimit = 2000;

    TableCalcModel(BlockRecord* record, const TableCalcInstance& instance);
    TableCalcModel(const TableCalcModel&) = delete;
    TableCalcModel& operator=(const TableCalcModel&) = delete;
    ~TableCalcModel();

    void PostInit();
    // The instance's parameters, which follow the shared variables; the binding of the shared
    // variables calls it, so that the whole variable list is bound in one step.
    void BindFurtherVariables(unsigned char* area);

    // Calculation step and table builder
    void CalcStep(void* extra);
    bool CheckInputs(int32_t* request);
    void CopyInputsToArgs();
    void SetArgumentRange();
    void SetCurrentArgument();
    bool StartBuild();
    void BuildPortion();
    void FinishBuild();
    void FailBuild();
    void ResetOutputs();
    void ReportOutOfMemory(int32_t code);
    void UpdateProgress();
    void OnCalcStart();
    void ResetStoredInputs();
    bool Building() const { return building_; }

    // Transfers and the other events
    void RegisterTransferParams();
    int32_t HandleFunctionCall(int n, void* data, int32_t result);
    int32_t HandleEvent(uint32_t event, BlockRecord* record, void* extra, int32_t result);
    void OnAcceptFunction(AcceptFunctionRecord* data);
    void OnAcceptParameter(AcceptParameterRecord* data);
    void OnIsParameterTransferredWithFunc(IsParameterTransferredWithFuncRecord* data);
    void OnCheckParamTransfer(CheckParamTransferRecord* data);
    void RescanTransferTargets();
    void ShowLoopHint();
    void DrawLoopIcon(const DrawRecord* draw);
    void AfterLoad(const char* rest);
    void OnOtherEvent(uint32_t event, int32_t* result);
    void Setup(int32_t* result);
    void WriteSetupParameters();
    const char* ReadSetupParameters(const char* text);
    // The block's function: the one received over a link, else the one the plug-in was built with.
    const char* CurrentModelText() const;

    BlockRecord* record;
    const TableCalcInstance& instance;

#define KIVBCPP_VARIABLE_TABLE "tablecalc/Variables.def"
#include "framework/ModelVariables.inc"
    DoubleVariable parameters[TableCalcInstance::MaxParameters];
    StaticVariable modelFileVariable;

    int32_t tactcount_setup = 1000;
    int32_t noautostart_setup = 0;
    int32_t TR_params = 0;
    DynStringVariable TR_text;
    int32_t StartCycles_setup = 20;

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
    int32_t RecalcNeeded = 1;
    double PointsDone = 0.0;
    double PointsTotal = 0.0;
    double ArgumentRecord[TableCalcInstance::MaxArguments] = {};
    Z91_Parameter grid[1];
    uint32_t BuildStartTick = 0;
    Z91_FuncTransfer transfer;
    // Parameters first, then Arg_min, Arg_max and Arg_step.
    Z91_TransferParam* ParamHandles[MaxWatched] = {};
    double StoredInputs[MaxWatched] = {};

private:
    int32_t WatchedCount() const {
        return instance.parameterCount + 3;
    }
    bool IsWatched(int32_t entry) const;
    double WatchedValue(int32_t entry) const;
    // The Table's elements, when it has the grid's rows and two columns.
    double* WritableRows();
    void StopBuild();
    // The Table 0 x 0 and the grid's values released.
    void EmptyTable();

    // The build's own state: Mode lives in the block's storage, where a load or another block may
    // put anything, so it never decides alone whether a build is under way.
    bool building_ = false;
    // The last build ended without a table; a request answered from the table keeps saying so.
    bool lastBuildFailed_ = false;
};
