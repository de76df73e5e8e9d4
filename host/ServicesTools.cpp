// Requests to the auxiliary tool libraries. A request may reach a tool that calls back into the
// host, which may send another request: nothing here is held across the tool's call.
#include "host/ServicesTools.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "abi/HostServices.h"
#include "host/CallLog.h"
#include "host/Ledger.h"
#include "host/PathGuard.h"
#include "host/PathRoots.h"

using host::RecordCall;

namespace host {

namespace {

using ConfigureFunction = int32_t (*)(const char* script);

std::map<std::string, void*>& Loaded() {
    static std::map<std::string, void*> libraries;
    return libraries;
}

std::string& Script() {
    static std::string script;
    return script;
}

void Configure(void* library) {
    auto configure = reinterpret_cast<ConfigureFunction>(dlsym(library, "Z91ToolConfigure"));
    if (configure != nullptr) configure(Script().c_str());
}

bool EndsWithDll(const std::string& path) {
    if (path.size() < 4) return false;
    const char* tail = path.c_str() + path.size() - 4;
    return tail[0] == '.' && (tail[1] | 0x20) == 'd' && (tail[2] | 0x20) == 'l' && (tail[3] | 0x20) == 'l';
}

void* Library(const std::string& path) {
    const auto found = Loaded().find(path);
    if (found != Loaded().end()) return found->second;
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;  // tried again on the next request: it may appear
    Loaded().emplace(path, library);
    Configure(library);
    return library;
}

}  // namespace

void SetToolScript(const std::string& script) {
    Script() = script;
    for (const auto& [path, library] : Loaded()) Configure(library);
}

std::string ToolLibraryPath(const char* library) {
    const std::string& dll = GetPathRoots().dll;
    if (library == nullptr || dll.empty()) return {};
    const auto expanded = ExpandFilePath(library, nullptr);
    if (!expanded) return {};
    std::string path = *expanded;
    if (EndsWithDll(path)) path.replace(path.size() - 3, 3, "so");
    // Code is loaded only from the plug-in folder, whatever the name says: a relative name would
    // depend on the working folder, and ".." could lead anywhere.
    const std::filesystem::path normal = std::filesystem::path(path).lexically_normal();
    if (!LiesInside(std::filesystem::path(dll).lexically_normal(), normal)) return {};
    return normal.string();
}

}  // namespace host

extern "C" int32_t kivExecToolExt(int32_t flags, const char* function, const char* library, ToolRequest* request) {
    RecordCall("kivExecToolExt", flags, function, library, request != nullptr ? request->command : -1);
    if (function == nullptr || request == nullptr || request->size < static_cast<int32_t>(sizeof(ToolRequest)))
        return 0;
    ToolProcessFunction process = nullptr;
    try {
        const std::string path = host::ToolLibraryPath(library);
        void* handle = path.empty() ? nullptr : host::Library(path);
        if (handle != nullptr) process = reinterpret_cast<ToolProcessFunction>(dlsym(handle, function));
    } catch (...) {
        return 0;  // out of memory: no exception may reach the plug-in
    }
    if (process == nullptr) return 0;
    process(request);
    return 1;
}

extern "C" int32_t kivClearExecToolExtResults(ToolRequest* request) {
    RecordCall("kivClearExecToolExtResults", request != nullptr ? request->outputCount : -1);
    if (request == nullptr) return 0;
    host::MemoryLedger& ledger = host::MemoryLedger::Instance();
    if (request->outputs != nullptr) {
        for (int32_t i = 0; i < request->outputCount; ++i) ledger.Free(request->outputs[i]);
        ledger.Free(request->outputs);
    }
    request->outputs = nullptr;
    request->outputCount = 0;
    return 1;
}
