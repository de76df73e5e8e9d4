#pragma once

#include <filesystem>
#include <iosfwd>
#include <vector>

namespace host {

// Loads each plug-in, creates one block, runs one calculation step and cleans the block up again,
// reporting what the plug-in asked of the host. Returns the process exit status (0 all good).
int RunCheck(const std::vector<std::filesystem::path>& plugins, std::ostream& out, std::ostream& err);

}  // namespace host
