// Host state values and system paths. Values never set read 0; a path never configured is null.
#include <map>
#include <optional>
#include <string>

#include "abi/HostServices.h"
#include "host/CallLog.h"
#include "host/SystemState.h"

namespace host {

namespace {

std::map<int32_t, int32_t>& Ints() {
    static std::map<int32_t, int32_t> ints;
    return ints;
}

std::map<int32_t, std::string>& Paths() {
    static std::map<int32_t, std::string> paths;
    return paths;
}

}  // namespace

int32_t GetSystemInt(int32_t key) {
    const auto found = Ints().find(key);
    return found != Ints().end() ? found->second : 0;
}

void SetSystemInt(int32_t key, int32_t value) {
    Ints()[key] = value;
}

void SetSystemPath(int32_t index, std::optional<std::string> path) {
    if (path.has_value())
        Paths()[index] = std::move(*path);
    else
        Paths().erase(index);
}

}  // namespace host

extern "C" int32_t kivGetSystemInt(int32_t key) {
    host::RecordCall("kivGetSystemInt", key);
    return host::GetSystemInt(key);
}

extern "C" int32_t kivSetSystemInt(int32_t key, int32_t value) {
    host::RecordCall("kivSetSystemInt", key, value);
    host::SetSystemInt(key, value);
    return 1;
}

extern "C" const char* kivGetSystemPath(int32_t index) {
    host::RecordCall("kivGetSystemPath", index);
    const auto found = host::Paths().find(index);
    return found != host::Paths().end() ? found->second.c_str() : nullptr;
}
