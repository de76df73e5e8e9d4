// The auxiliary tool libraries that plug-ins reach through kivExecToolExt: each is loaded once, by
// its full path inside the plug-in folder, and kept for the rest of the process.
#pragma once

#include <string>

namespace host {

// The script of editor answers handed to every tool library that takes one ("Z91ToolConfigure"),
// now to those already loaded and later to each when it is loaded. Empty: the tool's defaults.
void SetToolScript(const std::string& script);

// The full path kivExecToolExt loads for a library name: path macros expanded, ".dll" as ".so".
// Empty when the name does not expand to a file inside the configured plug-in folder.
std::string ToolLibraryPath(const char* library);

}  // namespace host
