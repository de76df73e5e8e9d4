#include "blockhost/RunModelFiles.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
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
fs::path MakeWorkFolder() {
    const char* tmpdir = std::getenv("TMPDIR");
    const fs::path folder = tmpdir != nullptr && *tmpdir != '\0' ? fs::path(tmpdir) : fs::path("/tmp");
    RemoveAbandonedRunFolders(folder, WorkFolderPrefix);
    std::string pattern = (folder / RunFolderName(WorkFolderPrefix)).string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw RunRefusal("cannot make a working folder for the model files in " + EscapedText(folder.string()) + ": " +
                         std::strerror(errno));
    return pattern;
}

}  // namespace

RunModelFiles::RunModelFiles(Diagram& diagram, const fs::path& pluginsDir, const fs::path& templatesDir)
    : previousRoots_(GetPathRoots()) {
    PathRoots roots = previousRoots_;
    roots.dll = Absolute(pluginsDir);
    roots.kivInclude = Absolute(templatesDir);
    SetPathRoots(roots);
    try {
        for (DiagramBlock& block : diagram.blocks) {
            // Thousands of copies take a while: a signal is not kept waiting for them.
            if (const int signal = InterruptionWatch::Received(); signal != 0) throw RunInterrupted(signal);
            if (!block.modelFile.empty() || block.description.modelFile.empty()) continue;
            const auto templateFile = ExpandFilePath(block.description.modelFile, nullptr);
            if (!templateFile)
                throw FileError(diagram.file, block.line,
                                "the model template of plug-in " + block.plugin + " cannot be found");
            const std::string text = ReadFileText(*templateFile, *templateFile, MaxModelFileBytes);
            templates_.emplace_back(*templateFile);
            if (workFolder_.empty()) workFolder_ = MakeWorkFolder();
            block.modelFile = workFolder_ / (block.name + ".mdl");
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

void RunModelFiles::Undo() {
    SetToolScript("");
    ForgetBlockModels();
    SetPathRoots(previousRoots_);
    std::error_code ignored;
    if (!workFolder_.empty()) fs::remove_all(workFolder_, ignored);
    workFolder_.clear();
}

}  // namespace blockhost
