// The table calculator: tabulates the user function built into its plug-in over a swept argument,
// a portion of grid points per calculation step, into the two-column Table output, and passes its
// function and changed parameter values on to the blocks linked to its function output.
#pragma once

#include <array>
#include <cstdint>

#include "models/TableCalc/SetupDialog.h"
#include "models/TableCalc/Z91Parameter.h"
#include "models/shared/CalculatorCore.h"
#include "support/files/SetupText.h"

class TableCalcModel : public CalculatorCore<TableCalcModel> {
public:
#define KIVBCPP_VARIABLE_TABLE "models/TableCalc/Variables.def"
#include "framework/ModelVariables.inc"

    static constexpr CalculatorTexts Texts{TableCalcCaption, TableCalcTemplatePath, TableCalcHelpTopic};
    // Arg_min, Arg_max and Arg_step, the range of the swept argument, are watched after the
    // parameters.
    static constexpr int32_t RangeCount = 3;
    static constexpr int32_t ModeIdle = 0;
    static constexpr int32_t ModeBuilding = 1;
    // The longest a step goes on computing points, in milliseconds of the host's tick count.
    static constexpr uint32_t PortionTimeLimit = 2000;

    TableCalcModel(BlockRecord* r, const CalculatorInstance& i) : CalculatorCore(r, i) {}

    void PostInit();

    // Calculation step and table builder
    void CalcStep(void* extra);
    bool CheckInputs(int32_t* request);
    void SetArgumentRange();
    bool StartBuild();
    void BuildPortion();
    void FinishBuild();
    void FailBuild();
    void ResetOutputs();
    void ReportOutOfMemory(int32_t code);
    void UpdateProgress();
    void OnCalcStart();
    bool Building() const {
        return building_;
    }

    // The hooks of the shared half.
    double RangeValue(int32_t r) const;
    void RegisterRange(int32_t firstEntry);
    void AfterAcceptedFunction() {}
    // A parameter received forces a build even in command mode.
    void AfterAcceptedParameter() {
        Start.Set(1);
        Start_param.Set(Start.Get());
    }
    void AfterModelCommitted();
    bool StartsAfterLoad() const {
        return RecalcNeeded != 0;
    }
    std::array<SetupSetting, 5> SetupSettings() {
        return TableCalcSetupSettings(tactcount_setup, noautostart_setup, TR_params, TR_text, StartCycles_setup);
    }
    void Setup(int32_t* result);

    int32_t tactcount_setup = 1000;
    int32_t noautostart_setup = 0;
    int32_t StartCycles_setup = 20;

    int32_t RecalcNeeded = 1;
    double PointsDone = 0.0;
    double PointsTotal = 0.0;
    Z91_Parameter grid[1];
    uint32_t BuildStartTick = 0;

private:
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
