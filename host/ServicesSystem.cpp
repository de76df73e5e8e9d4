// Block names, the system that holds the blocks, system integers and hints. The stand-in has one
// system, the root, which holds every block; a block's full name is its name in the diagram.
#include <string>
#include <string_view>

#include "abi/HostServices.h"
#include "host/CallLog.h"
#include "host/Host.h"
#include "host/Ledger.h"

using host::Host;
using host::RecordCall;

extern "C" char* kivCreateFullBlockNameString(KivHandle block, int32_t flags) {
    RecordCall("kivCreateFullBlockNameString", block, flags);
    const host::HostBlock* found = Host::Instance().FindBlock(block);
    return found != nullptr ? host::DuplicateText(found->name) : nullptr;
}

extern "C" KivHandle kivBlockByFullName(const char* name, int32_t flags) {
    RecordCall("kivBlockByFullName", name, flags);
    if (name == nullptr || *name == '\0') return 0;
    const host::HostBlock* found = Host::Instance().FindBlock(std::string(name));
    return found != nullptr ? found->handle : 0;
}

extern "C" KivHandle kivGetParentBlock(KivHandle block, int32_t flags) {
    RecordCall("kivGetParentBlock", block, flags);
    return Host::Instance().FindBlock(block) != nullptr ? Host::RootSystem : 0;
}

extern "C" int32_t kivSetSysModifiedFlag(KivHandle system, int32_t flag) {
    RecordCall("kivSetSysModifiedFlag", system, flag);
    if (system != Host::RootSystem) return 0;
    Host::Instance().NoteSystemModified(system, flag);
    return 1;
}

extern "C" int32_t kivSetSystemInt(int32_t key, int32_t value) {
    RecordCall("kivSetSystemInt", key, value);
    Host::Instance().SetSystemInt(key, value);
    return 1;
}

extern "C" int32_t kivGetSystemInt(int32_t key) {
    RecordCall("kivGetSystemInt", key);
    return Host::Instance().SystemInt(key);
}

extern "C" int32_t kivSetHintText(const char* text) {
    RecordCall("kivSetHintText", text);
    Host::Instance().SetHint(text);
    return 1;
}
