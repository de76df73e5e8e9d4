// The setup window of a table-calculator block. The model hands over only what the window reads
// and, after OK, changes; the window never sees the model object itself.
#pragma once
#include <cstdint>

#include "abi/BlockAbi.h"
#include "framework/BlockVariables.h"

// The setup window's title, and the caption of every message a table-calculator block shows.
inline constexpr const char* TableCalcCaption =
    "\xD4\xEE\xF0\xEC\xE8\xF0\xEE\xE2\xE0\xED\xE8\xE5 \xF2\xE0\xE1\xEB\xE8\xF6";
// The template the model text is edited in, and the help topic of the window and the block.
inline constexpr const char* TableCalcTemplatePath = "$KIVINCLUDE$\\KivZ91Rho\\QevZ91RhoTableCalc.mdl";
inline constexpr const char* TableCalcHelpTopic = "Z91RhoTableCalc";

struct TableCalcSetupTarget {
    BlockRecord* record;
    int32_t funcInNumber;  // the variable number of FuncIn
    // The block's settings, as its saved setup text carries them.
    int32_t& tactcount;
    int32_t& noautostart;
    int32_t& startCycles;
    int32_t& trParams;
    DynStringVariable& trText;
    int32_t& recalcNeeded;
    SignalVariable& start;
    bool appearanceToolAvailable;  // the plug-in-wide answer of the tool's probe
    // The title and program text of the main function of the model text the plug-in was built with.
    const char* builtInFunctionTitle;
    const char* builtInFunctionText;
};

// Shows the window; writes 1 into *result after OK and 0 after a cancel, and leaves it untouched
// when the model's editor is open or the window cannot be created.
void TableCalcSetup(TableCalcSetupTarget& target, int32_t* result);
