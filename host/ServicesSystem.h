// The host's state values and system paths that plug-ins ask for by number, and a scope that sets
// some of them for the length of one host action.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "abi/HostMeanings.h"
#include "host/Host.h"

namespace host {

// Nothing unsets the path.
void SetSystemPath(int32_t index, std::optional<std::string> path);
void ForgetSystemPaths();

class SystemIntScope {
public:
    SystemIntScope(std::initializer_list<std::pair<int32_t, int32_t>> values) {
        for (const auto& [key, value] : values) {
            saved_.emplace_back(key, Host::Instance().SystemInt(key));
            Host::Instance().SetSystemInt(key, value);
        }
    }
    SystemIntScope(const SystemIntScope&) = delete;
    SystemIntScope& operator=(const SystemIntScope&) = delete;
    ~SystemIntScope() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) Host::Instance().SetSystemInt(it->first, it->second);
    }

private:
    std::vector<std::pair<int32_t, int32_t>> saved_;
};

}  // namespace host
