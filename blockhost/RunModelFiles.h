// What a run sets up for blocks that use a model file and for the auxiliary tool: the path roots
// ($DLL$ the plug-in folder, $KIVINCLUDE$ the template tree), a fresh copy of its plug-in's model
// template for each block the diagram gives no model file, in a working folder of the run, and
// the tool's script of editor answers. Everything is undone when the run ends, the working folder
// removed: a run never changes a template.
#pragma once

#include <filesystem>
#include <vector>

#include "blockhost/Diagram.h"
#include "host/PathRoots.h"

namespace blockhost {

class RunModelFiles {
public:
    // Fills in the blocks' model files. Throws FileError (with the block's line) when a
    // template cannot be read, RunRefusal when the working folder cannot be made or filled.
    RunModelFiles(Diagram& diagram, const std::filesystem::path& pluginsDir, const std::filesystem::path& templatesDir);
    RunModelFiles(const RunModelFiles&) = delete;
    RunModelFiles& operator=(const RunModelFiles&) = delete;
    ~RunModelFiles();

    // The model templates the blocks' copies were made from.
    const std::vector<std::filesystem::path>& Templates() const { return templates_; }

private:
    void Undo();

    host::PathRoots previousRoots_;
    std::filesystem::path workFolder_;
    std::vector<std::filesystem::path> templates_;
};

}  // namespace blockhost
