// Removing the folders a run leaves (working folders, staging folders, what killed runs left)
// without keeping anyone waiting: a tree of thousands of files takes seconds to remove.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

namespace blockhost {

// Removes `folders` with everything in them in a process of its own, in a session of its own (so
// that a signal to this process's group does not cut it short), that nobody waits for and that
// holds none of this process's descriptors (a pipe's reader sees its end as soon as this process
// ends). Where no such process can be started, removes them here.
void RemoveDetached(const std::vector<std::filesystem::path>& folders);

// Removes `folders` here, one entry at a time, for as long as `inTime()` answers true; what is left
// then goes to RemoveDetached. Never throws.
void RemoveFolders(const std::vector<std::filesystem::path>& folders, const std::function<bool()>& inTime);

}  // namespace blockhost
