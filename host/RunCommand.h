// `blockhost run`: reads a diagram, runs it and writes what it records.
#pragma once

#include <filesystem>
#include <ostream>

namespace host {

struct RunOptions {
    std::filesystem::path diagram;
    std::filesystem::path output;      // empty: the scalar CSV goes to `out`
    std::filesystem::path matrixDir;   // empty: the output file's folder, or the current folder
    std::filesystem::path pluginsDir;  // empty: DefaultPluginsDir()
    bool everyStep = false;
};

// Exit statuses of the run command.
enum RunStatus : int {
    RunSucceeded = 0,
    RunFailed = 1,   // the run started but an output could not be written or a matrix not carried
    RunRefused = 2,  // a diagram error, a refused plug-in or a bad option: nothing was run or written
};

// <the folder of the running blockhost>/../plugins, where the build puts the plug-ins.
std::filesystem::path DefaultPluginsDir();

// Plug-in message boxes go to `err` as UTF-8 while the run lasts.
int RunDiagramCommand(const RunOptions& options, std::ostream& out, std::ostream& err);

}  // namespace host
