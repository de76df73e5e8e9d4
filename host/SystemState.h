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

#include "host/Host.h"

namespace host {

// Nothing unsets the path.
void SetSystemPath(int32_t index, std::optional<std::string> path);
void ForgetSystemPaths();

// Keys a save or a load looks at.
constexpr int32_t SystemIntState = 2;
// The state while a block loads its saved text (the calculators then read their saved model
// copies), and while the blocks of a system the host opened from a file load theirs (the
// calculators then send their functions on).
constexpr int32_t StateLoadingBlock = 9;
constexpr int32_t StateLoadedSystem = 11;
constexpr int32_t SystemIntSaveKind = 14;
constexpr int32_t SystemPathHelp = 14;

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
