// Help and navigation in the host's windows. Headless: each call is recorded and answered as a
// host with every system window at hand would answer; edit mode is what a test or diagram says.
#include "abi/HostServices.h"
#include "host/CallLog.h"
#include "host/Host.h"
#include "host/ServicesForms.h"

using host::RecordCall;

extern "C" int32_t kivShowHelp(const char* file, const char* topic, int32_t flags) {
    RecordCall("kivShowHelp", file, topic, flags);
    return 1;
}

extern "C" int32_t kivSystemInEditMode() {
    RecordCall("kivSystemInEditMode");
    return host::EditMode() ? 1 : 0;
}

extern "C" int32_t kivSelectAll(KivHandle system, int32_t select, int32_t flags) {
    RecordCall("kivSelectAll", system, select, flags);
    return 1;
}

extern "C" int32_t kivOpenSystemWindow(KivHandle system) {
    RecordCall("kivOpenSystemWindow", system);
    return 1;
}

extern "C" int32_t kivScrollWindowToBlock(KivHandle block) {
    RecordCall("kivScrollWindowToBlock", block);
    return 1;
}

extern "C" int32_t kivSelectBlock(KivHandle block, int32_t select, int32_t flags) {
    RecordCall("kivSelectBlock", block, select, flags);
    return 1;
}
