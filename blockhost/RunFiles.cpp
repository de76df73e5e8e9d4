#include "blockhost/RunFiles.h"

#include <optional>
#include <set>
#include <system_error>

#include "blockhost/CommandErrors.h"
#include "host/PathGuard.h"
#include "host/PathRoots.h"
#include "host/ShownText.h"

namespace blockhost {

using host::EscapedText;
using host::ExpandFilePath;
using host::FileIdentity;
using host::HostOpensAsWritten;
using host::TransformFileName;

namespace fs = std::filesystem;

namespace {

// Whether two names stand for one file: the same name however written, or the same file.
bool SameFile(const fs::path& a, const fs::path& b) {
    if (NameKey(a) == NameKey(b)) return true;
    const auto first = IdentityOf(a);
    return first && first == IdentityOf(b);
}

// Where the block's plug-in keeps the backup of its model file: the name the host gives it, as
// the plug-in asks for it.
std::optional<fs::path> BackupOf(const fs::path& modelFile) {
    const std::optional<std::string> full = ExpandFilePath(modelFile.string(), nullptr);
    if (!full) return std::nullopt;
    const std::optional<std::string> backup = TransformFileName(*full, 4, ".res");
    if (!backup) return std::nullopt;
    return fs::path(*backup);
}

}  // namespace

RunFiles::RunFiles(const Diagram& diagram, const RunOptions& options, const fs::path& pluginsDir,
                   const RunModelFiles& modelFiles, RunLife* life) {
    const auto checkStop = [life] {
        if (life != nullptr) life->CheckStop();
    };
    std::vector<GuardedFile> inputs;
    std::vector<GuardedFile> rewritten;
    inputs.push_back({diagram.file, "the diagram"});
    if (!diagram.inputs.file.empty()) inputs.push_back({diagram.inputs.file, "the input series"});
    for (const fs::path& file : diagram.inputs.matrixFiles)
        inputs.push_back({file, "a matrix file of the input series"});
    std::set<std::string> plugins;
    for (std::size_t b = 0; b < diagram.blocks.size(); ++b) {
        const DiagramBlock& block = diagram.blocks[b];
        if (plugins.insert(block.plugin).second) {
            inputs.push_back({block.library, "the library of plug-in " + block.plugin});
            inputs.push_back({block.library.parent_path() / (block.plugin + ".block.toml"),
                              "the block description of plug-in " + block.plugin});
        }
        const fs::path& modelFile = modelFiles.ModelFiles().at(b);
        if (modelFile.empty()) continue;
        // A template copy in a working folder whose name holds a backslash: the host would have
        // the block rewrite a file in another folder.
        if (!HostOpensAsWritten(modelFile))
            throw RunRefusal("the host would not open the model file of block " + block.name + ", " +
                             EscapedText(modelFile.string()) + ", as written: a backslash separates folders");
        rewritten.push_back({modelFile, "the model file of block " + block.name});
        if (const auto backup = BackupOf(modelFile))
            rewritten.push_back({*backup, "the backup of block " + block.name + "'s model file"});
    }
    for (const ModelTemplate& file : modelFiles.Templates())
        inputs.push_back({file.file, "the model template of plug-in " + file.plugin});
    inputs.push_back({pluginsDir / "Z91.so", "the auxiliary tool"});
    if (!diagram.toolScriptFile.empty()) inputs.push_back({diagram.toolScriptFile, "the tool script"});
    if (!diagram.language.name.empty())
        inputs.push_back({diagram.language.folder / diagram.language.name / "Dll" / "Z91.bin", "the language file"});
    fs::path loadTexts;  // not guarded when also saved to: the run saves its texts there
    if (!options.loadTexts.empty()) {
        inputs.push_back({options.loadTexts, "the saved texts to load (--load-texts)"});
        if (!options.saveTexts.empty() && SameFile(options.loadTexts, options.saveTexts)) loadTexts = options.loadTexts;
    }

    // What the blocks may rewrite is guarded first, so that a message names that role.
    for (const GuardedFile& file : rewritten) {
        checkStop();
        const auto [name, identity] = guarded_.Add(file);
        if (identity) before_.emplace(name, *identity);
    }
    // (Until the inputs join it, everything guarded is what the blocks may rewrite.)
    for (const GuardedFile& input : inputs) {
        if (const std::string* role = guarded_.RoleOf(input.path))
            throw RunRefusal(FileRoles::Twice(input.path, input.role, *role));
        inputRoles_.Add(input);
    }
    for (const GuardedFile& input : inputs)
        if (loadTexts.empty() || input.path != loadTexts) guarded_.Add(input);
}

bool RunFiles::Keeps(const std::string& name, const FileIdentity& file) const {
    if (inputRoles_.RoleOfFile(file) != nullptr) return true;
    const auto before = before_.find(NameKey(name));
    return before != before_.end() && before->second == file;
}

}  // namespace blockhost
