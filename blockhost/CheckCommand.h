#pragma once

#include <filesystem>
#include <iosfwd>
#include <vector>

namespace blockhost {

// Loads each plug-in, creates one block, runs one calculation step and cleans the block up again,
// reporting what the plug-in asked of the host; plug-in messages go to `err`. Answers RunSucceeded
// when every plug-in passed, RunFailed when one could not be loaded, could not make its block or
// left host memory held.
int RunCheck(const std::vector<std::filesystem::path>& plugins, std::ostream& out, std::ostream& err);

}  // namespace blockhost
