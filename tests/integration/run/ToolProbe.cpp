// A plug-in that asks the auxiliary tool, through the host, to write its block's model file on
// the first step, and reports what the tool answered: the rewrite's result and the probe's.
#include <cstdint>

#include "framework/BlockVariables.h"
#include "framework/EntryPoint.h"
#include "framework/ServiceTable.h"
#include "support/tool/Z91Tool.h"

namespace {

constexpr char FunctionText[] = "V x V 1\nF\nTrun\nX\nC\n|return x;\n}\n#ORDER#\nx";

struct ToolProbeModel {
    static constexpr char Signature[] = "{SDD}";
    static constexpr const char* Names[] = {"Start", "Written", "Probe"};

    explicit ToolProbeModel(BlockRecord* r) : record(r) {}

    void BindVariables(void* area) { ::BindVariables<Signature>(area, Names, Start, Written, Probe); }

    void CalcStep(void* /*extra*/) {
        if (asked) return;
        asked = true;
        Written.Set(
            Z91_ToolSetFunction(record->block, "$KIVINCLUDE$\\KivZ91Rho\\QevZ91RhoSimpleCalc.mdl", 0, FunctionText));
        Probe.Set(Z91_ToolProbe());
    }

    BlockRecord* record;
    SignalVariable Start;
    DoubleVariable Written;
    DoubleVariable Probe;
    bool asked = false;
};

}  // namespace

KIVBCPP_BLOCK_ENTRY_POINT(ToolProbeModel)
