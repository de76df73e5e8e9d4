// What a run sets up for blocks that use a model file and for the auxiliary tool: the path roots
// ($DLL$ the plug-in folder, $KIVINCLUDE$ the template tree), a fresh copy of its plug-in's model
// template for each block the diagram gives no model file, in a working folder of the run, and
// the tool's script of editor answers. Everything is undone when the run ends, the working folder
// removed: a run never changes a template.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "blockhost/Diagram.h"
#include "blockhost/RunLife.h"
#include "host/PathRoots.h"

namespace blockhost {

// A model template that a plug-in of the run names in its block description.
struct ModelTemplate {
    std::string plugin;
    std::filesystem::path file;
};

class RunModelFiles {
public:
    // Fills in the blocks' model files. Throws FileError (with the block's line) when a
    // template cannot be read, RunRefusal when the working folder cannot be made or filled.
    // `life`, when given, is asked before each copy whether a signal came (RunInterrupted), and
    // takes the working folder to remove when the run ends; without it the folder goes with this.
    RunModelFiles(Diagram& diagram, const std::filesystem::path& pluginsDir, const std::filesystem::path& templatesDir,
                  RunLife* life = nullptr);
    RunModelFiles(const RunModelFiles&) = delete;
    RunModelFiles& operator=(const RunModelFiles&) = delete;
    ~RunModelFiles();

    // Each block's model file by its place in the diagram (empty: it has none): the one the
    // diagram gives or the block's copy of its template.
    const std::vector<std::filesystem::path>& ModelFiles() const { return modelFiles_; }
    // Every model template that a plug-in of the run names, whether a block copies it or not.
    const std::vector<ModelTemplate>& Templates() const { return templates_; }
    // Whether `name` lies in the run's working folder, which goes as a whole.
    bool InWorkFolder(const std::string& name) const;

private:
    void Undo();

    RunLife* life_;
    host::PathRoots previousRoots_;
    std::filesystem::path workFolder_;
    std::vector<std::filesystem::path> modelFiles_;
    std::vector<ModelTemplate> templates_;
};

}  // namespace blockhost
