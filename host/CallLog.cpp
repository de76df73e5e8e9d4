/*
 * Keeps one process-wide record of service calls, with a separate list of the stubs that ran.
 * RecordCall turns arguments into text through the FormatArg overloads and adds the call here, and
 * readers then ask for names or counts.
 */
#include "host/CallLog.h"

#include <algorithm>
#include <cstdio>

namespace host {

CallLog& CallLog::Instance() {
    // Never destroyed: plug-ins unloaded at process exit may still call services.
    static auto* log = new CallLog();
    return *log;
}

std::vector<std::string> CallLog::Names() const {
    std::vector<std::string> names;
    names.reserve(calls_.size());
    for (const ServiceCall& call : calls_) names.push_back(call.name);
    return names;
}

std::size_t CallLog::Count(const std::string& name) const {
    return static_cast<std::size_t>(
        std::count_if(calls_.begin(), calls_.end(), [&](const ServiceCall& c) { return c.name == name; }));
}

void CallLog::Add(ServiceCall call) {
    calls_.push_back(std::move(call));
}

void CallLog::AddStub(const char* name) {
    stubsCalled_.emplace_back(name);
    // While recording is on, a stub appears in both lists, here without arguments, so Count and
    // Names see it too.
    if (enabled_) calls_.push_back(ServiceCall{name, {}});
}

std::string FormatArg(const void* pointer) {
    if (pointer == nullptr) return "null";
    char text[32];
    std::snprintf(text, sizeof text, "%p", pointer);
    return text;
}

std::string FormatArg(double value) {
    char text[40];
    // Seventeen significant digits are enough to read the same finite double back: 0.1 becomes
    // 0.10000000000000001.
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

}  // namespace host
