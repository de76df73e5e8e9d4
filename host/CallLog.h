// Every service call can be recorded with its arguments, so tests can state what a plug-in asked
// of the host and in which order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct ServiceCall {
    std::string name;
    std::vector<std::string> args;  // texts as given (CP1251 bytes), numbers in decimal, "null"
};

class CallLog {
public:
    static CallLog& Instance();

    void SetEnabled(bool enabled) { enabled_ = enabled; }
    bool Enabled() const { return enabled_; }
    void Clear() {
        calls_.clear();
        stubsCalled_.clear();
    }
    const std::vector<ServiceCall>& Calls() const { return calls_; }
    // Names of the calls recorded so far, in order.
    std::vector<std::string> Names() const;
    std::size_t Count(const std::string& name) const;

    void Add(ServiceCall call);
    // Stubs are remembered even while recording is off: a test can always ask which ran.
    void AddStub(const char* name);
    const std::vector<std::string>& StubsCalled() const { return stubsCalled_; }

private:
    bool enabled_ = true;
    std::vector<ServiceCall> calls_;
    std::vector<std::string> stubsCalled_;
};

inline std::string FormatArg(const char* text) {
    return text != nullptr ? std::string(text) : "null";
}
inline std::string FormatArg(char* text) {
    return FormatArg(static_cast<const char*>(text));
}
std::string FormatArg(const void* pointer);
std::string FormatArg(double value);
inline std::string FormatArg(int32_t value) {
    return std::to_string(value);
}
inline std::string FormatArg(uint32_t value) {
    return std::to_string(value);
}

template <class... Args>
void RecordCall(const char* name, const Args&... args) {
    CallLog& log = CallLog::Instance();
    if (!log.Enabled()) return;
    log.Add(ServiceCall{name, {FormatArg(args)...}});
}

}  // namespace host
