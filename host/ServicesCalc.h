// What the host tells plug-ins about its calculation and its standard icons. Tests and runs set
// it; a fresh process has a calculation that never ran and icons of 32 x 32.
#pragma once

#include <cstdint>

#include "abi/BlockAbi.h"

namespace host {

struct CalcState {
    bool neverStarted = true;
    bool stopRequested = false;  // a plug-in asked to stop the calculation
    KivHandle stopBlock = 0;     // the block whose event asked first; 0 outside any event
    bool hasStdIcons = true;
    int32_t iconWidth = 32;  // DefaultStdIconSize
    int32_t iconHeight = 32;
};

CalcState& HostCalcState();

// Gives every standard icon this size; 0 for either means the host has no icons to give.
void SetStdIconSize(int32_t width, int32_t height);
inline constexpr int32_t DefaultStdIconSize = 32;

}  // namespace host
