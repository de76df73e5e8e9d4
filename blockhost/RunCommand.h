// `blockhost run`: reads a diagram, runs it and writes what it records.
#pragma once

#include <filesystem>
#include <ostream>

#include "blockhost/CommandErrors.h"

namespace blockhost {

struct RunOptions {
    std::filesystem::path diagram;
    std::filesystem::path output;      // empty: the scalar CSV goes to `out`
    std::filesystem::path matrixDir;   // empty: the output file's folder, or the current folder
    std::filesystem::path pluginsDir;  // empty: DefaultPluginsDir()
    bool everyStep = false;
    std::filesystem::path loadTexts;     // empty: the blocks load only what the diagram gives them
    std::filesystem::path saveTexts;     // empty: the blocks' texts are not kept
    std::filesystem::path templatesDir;  // empty: DefaultTemplatesDir()
    // Give every block a fresh variable area before each of its events, as the real host may; on
    // anyway in builds with assertions.
    bool moveAreas = false;
};

// <the folder of the running blockhost>/../plugins, where the build puts the plug-ins.
std::filesystem::path DefaultPluginsDir();
// <the folder of the running blockhost>/../include, where the build copies the model templates.
std::filesystem::path DefaultTemplatesDir();

// Plug-in message boxes go to `err` as UTF-8 while the run lasts. Answers a RunStatus; SIGINT,
// SIGTERM and SIGHUP stop the run between steps and remove its unwritten outputs.
int RunDiagramCommand(const RunOptions& options, std::ostream& out, std::ostream& err);

}  // namespace blockhost
