#include "blockhost/RunModelFiles.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string_view>
#include <system_error>

#include "blockhost/CommandErrors.h"
#include "blockhost/OutputFiles.h"
#include "host/PathGuard.h"
#include "host/ServicesModels.h"
#include "host/ServicesTools.h"
#include "host/ShownText.h"

namespace blockhost {

using host::EscapedText;
using host::ExpandFilePath;
using host::FileError;
using host::ForgetBlockModels;
using host::GetPathRoots;
using host::PathRoots;
using host::ReadFileText;
using host::SetPathRoots;
using host::SetToolScript;

namespace fs = std::filesystem;

namespace {

std::string Absolute(const fs::path& folder) {
    std::error_code error;
    const fs::path full = fs::weakly_canonical(fs::absolute(folder), error);
    return error ? std::string() : full.string();
}

// Named after the process, so that what a run killed outright leaves is removed by the next one.
constexpr std::string_view WorkFolderPrefix = "blockhost-models.";

// In $TMPDIR as the user set it (a folder that does not serve is reported, not replaced), else /tmp.
// A relative one is taken from the current folder: a block gets its model file as a full path.
fs::path MakeWorkFolder() {
    const char* tmpdir = std::getenv("TMPDIR");
    fs::path folder = tmpdir != nullptr && *tmpdir != '\0' ? fs::path(tmpdir) : fs::path("/tmp");
    std::error_code error;
    if (const fs::path full = fs::absolute(folder, error).lexically_normal(); !error) folder = full;
    RemoveAbandonedRunFolders(folder, WorkFolderPrefix);
    std::string pattern = (folder / RunFolderName(WorkFolderPrefix)).string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw RunRefusal("cannot make a working folder for the model files in " + EscapedText(folder.string()) + ": " +
                         std::strerror(errno));
    return pattern;
}

}  // namespace

RunModelFiles::RunModelFiles(Diagram& diagram, const fs::path& pluginsDir, const fs::path& templatesDir, RunLife* life)
    : life_(life), previousRoots_(GetPathRoots()) {
    PathRoots roots = previousRoots_;
    roots.dll = Absolute(pluginsDir);
    roots.kivInclude = Absolute(templatesDir);
    SetPathRoots(roots);
    try {
        // Each plug-in's template is the run's input, whether a block copies it or names it as its
        // own model file (which the run then refuses).
        std::set<std::string> plugins;
        for (const DiagramBlock& block : diagram.blocks)
            if (!block.description.modelFile.empty() && plugins.insert(block.plugin).second)
                if (const auto templateFile = ExpandFilePath(block.description.modelFile, nullptr))
                    templates_.push_back({block.plugin, *templateFile});
        for (DiagramBlock& block : diagram.blocks) {
            // Thousands of copies take a while: a signal is not kept waiting for them.
            if (life_ != nullptr) life_->CheckStop();
            if (!block.modelFile.empty() || block.description.modelFile.empty()) {
                modelFiles_.push_back(block.modelFile);
                continue;
            }
            const auto templateFile = ExpandFilePath(block.description.modelFile, nullptr);
            if (!templateFile)
                throw FileError(diagram.file, block.line,
                                "the model template of plug-in " + block.plugin + " cannot be found");
            const std::string text = ReadFileText(*templateFile, *templateFile, MaxModelFileBytes);
            if (workFolder_.empty()) {
                workFolder_ = MakeWorkFolder();
                if (life_ != nullptr) life_->Discard(workFolder_);
            }
            block.modelFile = workFolder_ / (block.name + ".mdl");
            modelFiles_.push_back(block.modelFile);
            std::ofstream out(block.modelFile, std::ios::binary);
            if (!out.write(text.data(), static_cast<std::streamsize>(text.size())) || !out.flush())
                throw RunRefusal("cannot copy the model template of block " + block.name + " into " +
                                 EscapedText(block.modelFile.string()));
        }
    } catch (...) {
        Undo();
        throw;
    }
    SetToolScript(diagram.toolScript);
}

RunModelFiles::~RunModelFiles() {
    Undo();
}

bool RunModelFiles::InWorkFolder(const std::string& name) const {
    if (workFolder_.empty()) return false;
    const fs::path path(name);
    return path.parent_path() == workFolder_;
}

void RunModelFiles::Undo() {
    SetToolScript("");
    ForgetBlockModels();
    SetPathRoots(previousRoots_);
    // A run's folder goes when the run ends, without keeping it waiting; without a run, now.
    if (life_ == nullptr && !workFolder_.empty()) {
        std::error_code ignored;
        fs::remove_all(workFolder_, ignored);
    }
    workFolder_.clear();
}

}  // namespace blockhost
