// Block names, the system that holds the blocks, system integers and paths, and hints. The stand-in has one
// system, the root, which holds every block; a block's full name is its name in the diagram.
#include "host/ServicesSystem.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "abi/HostServices.h"
#include "host/CallLog.h"
#include "host/Host.h"
#include "host/Ledger.h"

using host::Host;
using host::RecordCall;

// Answers plug-ins' questions about blocks, system integers and paths. Block lookups and integers
// go to the Host instance, while paths live in a table in this file that the host fills through
// SetSystemPath. An unknown block or path gives 0 or null. Returned texts differ in ownership: a
// block name is a fresh copy for the caller, a path stays the table's own.
extern "C" char* kivCreateFullBlockNameString(KivHandle block, int32_t flags) {
    RecordCall("kivCreateFullBlockNameString", block, flags);
    const host::HostBlock* found = Host::Instance().FindBlock(block);
    return found != nullptr ? host::DuplicateText(found->name) : nullptr;
}

extern "C" KivHandle kivBlockByFullName(const char* name, int32_t flags) {
    RecordCall("kivBlockByFullName", name, flags);
    // A missing or empty name answers 0, the same as a name no block has, without a lookup.
    if (name == nullptr || *name == '\0') return 0;
    const host::HostBlock* found = Host::Instance().FindBlock(std::string(name));
    return found != nullptr ? found->handle : 0;
}

// Every block the Host finds has the root as its parent; a handle it does not find gives 0.
extern "C" KivHandle kivGetParentBlock(KivHandle block, int32_t flags) {
    RecordCall("kivGetParentBlock", block, flags);
    return Host::Instance().FindBlock(block) != nullptr ? Host::RootSystem : 0;
}

extern "C" int32_t kivSetSysModifiedFlag(KivHandle system, int32_t flag) {
    RecordCall("kivSetSysModifiedFlag", system, flag);
    // Any handle but the root is refused, and the Host notes nothing.
    if (system != Host::RootSystem) return 0;
    Host::Instance().NoteSystemModified(system, flag);
    return 1;
}

extern "C" int32_t kivSetSystemInt(int32_t key, int32_t value) {
    RecordCall("kivSetSystemInt", key, value);
    Host::Instance().SetSystemInt(key, value);
    return 1;
}

// Reads the same values that SystemIntScope sets and puts back, so a plug-in called inside a scope
// sees the scope's value.
extern "C" int32_t kivGetSystemInt(int32_t key) {
    RecordCall("kivGetSystemInt", key);
    return Host::Instance().SystemInt(key);
}

extern "C" int32_t kivSetHintText(const char* text) {
    RecordCall("kivSetHintText", text);
    Host::Instance().SetHint(text);
    return 1;
}

namespace host {
namespace {

std::map<int32_t, std::string>& Paths() {
    static std::map<int32_t, std::string> paths;
    return paths;
}

}  // namespace

// An empty optional removes the entry, so kivGetSystemPath answers null. An empty string is kept
// as a path, and the answer is then "" instead.
void SetSystemPath(int32_t index, std::optional<std::string> path) {
    if (path.has_value())
        Paths()[index] = std::move(*path);
    else
        Paths().erase(index);
}

void ForgetSystemPaths() {
    Paths().clear();
}

}  // namespace host

extern "C" const char* kivGetSystemPath(int32_t index) {
    RecordCall("kivGetSystemPath", index);
    const auto found = host::Paths().find(index);
    // Points into the stored string: the caller must not free it, and it holds only until that
    // path is set again, removed or forgotten.
    return found != host::Paths().end() ? found->second.c_str() : nullptr;
}
