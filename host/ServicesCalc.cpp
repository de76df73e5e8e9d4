// The host's calculation and its standard icons. The stand-in draws nothing: a drawn icon is only
// recorded and told to the host's icon sink.
#include "host/ServicesCalc.h"

#include "abi/HostServices.h"
#include "host/CallLog.h"
#include "host/Host.h"

using host::RecordCall;

// One record serves the whole process, built on first use, so a test's settings and a plug-in's
// stop request meet in the same place.
host::CalcState& host::HostCalcState() {
    static CalcState state;
    return state;
}

void host::SetStdIconSize(int32_t width, int32_t height) {
    CalcState& state = HostCalcState();
    // One side of zero or less is enough: 32 by 0 leaves the host with no icons, and both icon
    // services then answer 0.
    state.hasStdIcons = width > 0 && height > 0;
    state.iconWidth = width;
    state.iconHeight = height;
}

extern "C" int32_t kivStopCalc() {
    RecordCall("kivStopCalc");
    host::CalcState& state = host::HostCalcState();
    // The first request names the block and later ones leave it alone. The test has to come before
    // the flag is set below, or stopBlock would stay 0.
    if (!state.stopRequested) state.stopBlock = host::Host::Instance().CurrentBlock();
    state.stopRequested = true;
    return 1;
}

extern "C" int32_t kivCalcProcessNeverStarted() {
    RecordCall("kivCalcProcessNeverStarted");
    return host::HostCalcState().neverStarted ? 1 : 0;
}

extern "C" int32_t kivXGGetStdIconSize(int32_t icon, int32_t* width, int32_t* height) {
    RecordCall("kivXGGetStdIconSize", icon);
    const host::CalcState& state = host::HostCalcState();
    if (!state.hasStdIcons || width == nullptr || height == nullptr) return 0;
    *width = state.iconWidth;
    *height = state.iconHeight;
    return 1;
}

extern "C" int32_t kivXGDrawStdIcon(int32_t x, int32_t y, int32_t icon) {
    RecordCall("kivXGDrawStdIcon", x, y, icon);
    if (!host::HostCalcState().hasStdIcons) return 0;
    host::Host::Instance().DrawStdIcon(x, y, icon);
    return 1;
}
