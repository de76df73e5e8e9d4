/*
 * Puts a diagram's host settings into process-wide state on construction and takes them back on
 * destruction. Only the never-started flag returns to its earlier value; the counter and the tick
 * source go to fixed defaults, so lifetimes must not overlap.
 */
#include "blockhost/RunHostSettings.h"

#include <cstdint>

#include "abi/CrossBlockFunctions.h"
#include "host/Host.h"
#include "host/ServicesCalc.h"
#include "platform/TickCount.h"

namespace blockhost {

using host::CalcState;
using host::Host;
using host::HostCalcState;

namespace {

// The made-up clock: one per process, as the real one is.
uint32_t fakeNow = 0;
uint32_t fakePerCall = 0;

// Answers the time before advancing it: start 1000 with 5 per call reads 1000, 1005, 1010; with 0
// per call the clock stands still.
uint32_t FakeTicks() {
    const uint32_t now = fakeNow;
    fakeNow += fakePerCall;  // wraps as the real tick count does
    return now;
}

void ClearStopRequest() {
    CalcState& calc = HostCalcState();
    calc.stopRequested = false;
    calc.stopBlock = 0;
}

}  // namespace

// The initializer list saves the never-started flag before the body overwrites it.
RunHostSettings::RunHostSettings(const DiagramHost& settings)
    : fakeClock_(settings.clock.has_value()), neverStarted_(HostCalcState().neverStarted) {
    Host::Instance().WithholdGlobalInt(TransferIdCounterName, !settings.transferCounter);
    if (fakeClock_) {
        // Set before the source is switched, so that the first read gives the start value.
        fakeNow = settings.clock->start;
        fakePerCall = settings.clock->perCall;
        platform::SetTickSource(FakeTicks);
    }
    HostCalcState().neverStarted = settings.calcNeverStarted;
    ClearStopRequest();
}

RunHostSettings::~RunHostSettings() {
    Host::Instance().WithholdGlobalInt(TransferIdCounterName, false);
    if (fakeClock_) platform::SetTickSource(nullptr);
    HostCalcState().neverStarted = neverStarted_;
    ClearStopRequest();
}

}  // namespace blockhost
