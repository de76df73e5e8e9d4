// What the host tells plug-ins about its calculation and its standard icons. Tests and runs set
// it; a fresh process has a calculation that never ran and icons of 32 x 32.
#pragma once

#include <cstdint>

namespace host {

struct CalcState {
    bool neverStarted = true;
    bool stopRequested = false;  // a plug-in asked to stop the calculation
    bool hasStdIcons = true;
    int32_t iconWidth = 32;
    int32_t iconHeight = 32;
};

CalcState& HostCalcState();

}  // namespace host
