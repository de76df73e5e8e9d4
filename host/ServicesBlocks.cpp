// Block flags and message boxes. Message boxes are headless: recorded, and answered from the
// script that a test or a diagram gives (OK by default).
#include "abi/HostServices.h"
#include "host/CallLog.h"
#include "host/Host.h"

using host::Host;
using host::RecordCall;

extern "C" uint32_t kivGetBlockFlags(KivHandle block) {
    RecordCall("kivGetBlockFlags", block);
    host::HostBlock* found = Host::Instance().FindBlock(block);
    return found != nullptr ? found->record.flags : 0u;
}

extern "C" int32_t kivSetBlockFlags(KivHandle block, uint32_t mask, uint32_t value) {
    RecordCall("kivSetBlockFlags", block, mask, value);
    host::HostBlock* found = Host::Instance().FindBlock(block);
    if (found == nullptr) return 0;
    found->record.flags = (found->record.flags & ~mask) | (value & mask);
    return 1;
}

extern "C" int32_t kivMessageBox(const char* text, const char* caption, int32_t flags) {
    RecordCall("kivMessageBox", text, caption, flags);
    return Host::Instance().ShowMessageBox(0, text, caption, flags);
}

extern "C" int32_t kivBlockMessageBox(KivHandle block, const char* text, const char* caption, int32_t flags) {
    RecordCall("kivBlockMessageBox", block, text, caption, flags);
    return Host::Instance().ShowMessageBox(block, text, caption, flags);
}
