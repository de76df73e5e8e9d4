#include "blockhost/RunCommand.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "blockhost/CommandErrors.h"
#include "blockhost/Diagram.h"
#include "blockhost/DiagramRunner.h"
#include "blockhost/MessageSink.h"
#include "blockhost/OutputFiles.h"
#include "blockhost/RunFiles.h"
#include "blockhost/RunLife.h"
#include "blockhost/RunModelFiles.h"
#include "blockhost/SavedTextsFile.h"
#include "host/CallLog.h"
#include "host/LanguageModule.h"
#include "host/ServicesModels.h"
#include "host/ServicesTemporaryFiles.h"
#include "host/ShownText.h"

namespace blockhost {

using host::CallLog;
using host::DeleteTemporaryFilesSince;
using host::EscapedText;
using host::ExecutedCommands;
using host::FileError;
using host::FileIdentity;
using host::Host;
using host::HostCommand;
using host::KeepTemporaryFile;
using host::SetLanguage;
using host::ShownText;
using host::TemporaryFilesMark;

namespace fs = std::filesystem;

namespace {

// While a run lasts, plug-in messages go to `err` and the call log is off: recording every
// service call would grow without bound over a long run. The host commands carried out are
// reported at its end, and the temporary files that plug-ins registered meanwhile (a model file's
// backup) are deleted, as a host closing a system deletes them: a backup that outlived its run
// would be taken for the first one by the next. Only what plug-ins made goes: never a file that
// `keep` claims. Then the host is reset, so that nothing of the run (its language, system
// integers, settings) reaches whatever the process runs next.
class RunSession {
public:
    RunSession(std::ostream& err, const Diagram& diagram, bool moveAreas, KeepTemporaryFile keep)
        : err_(err), messages_(err), temporaryFiles_(TemporaryFilesMark()), keep_(std::move(keep)) {
        CallLog::Instance().SetEnabled(false);
        Host& host = Host::Instance();
        if (moveAreas) host.SetMovingAreas(true);
        host.ResetSystemState();
        for (const auto& [key, value] : diagram.systemInts) host.SetSystemInt(key, value);
        // The reader accepted the name and the folder.
        SetLanguage(diagram.language.name, diagram.language.folder);
    }
    RunSession(const RunSession&) = delete;
    RunSession& operator=(const RunSession&) = delete;
    ~RunSession() {
        for (const HostCommand& command : ExecutedCommands()) {
            err_ << "host command " << command.command << " (flag " << command.flag << ") for "
                 << EscapedText(command.name);
            if (command.times > 1) err_ << ", " << command.times << " times";
            err_ << "\n";
        }
        DeleteTemporaryFilesSince(temporaryFiles_, keep_);
        Host::Instance().Reset();
    }

private:
    std::ostream& err_;
    MessageSink messages_;
    std::uint64_t temporaryFiles_;
    KeepTemporaryFile keep_;
};

// The recorded matrix and step whose file after that step a name in the matrix folder is
// (BLOCK.VARIABLE.step<N>.csv, N written without leading zeros), whatever the number of steps.
std::optional<std::pair<const VariableRef*, int64_t>> StepFileOf(const Diagram& diagram, const std::string& name) {
    for (const VariableRef& matrix : diagram.matrices) {
        const std::string prefix = matrix.text + ".step";
        if (!name.starts_with(prefix) || !name.ends_with(".csv") || name.size() <= prefix.size() + 4) continue;
        const std::string_view digits(name.data() + prefix.size(), name.size() - prefix.size() - 4);
        int64_t step = 0;
        const auto read = std::from_chars(digits.data(), digits.data() + digits.size(), step);
        if (read.ec == std::errc() && read.ptr == digits.data() + digits.size() && digits[0] != '0' && step >= 1)
            return std::make_pair(&matrix, step);
    }
    return std::nullopt;
}

// The recorded matrix that a file of that name in the matrix folder belongs to (at the end of the
// run, or after a step when every step is written), or nullptr.
const VariableRef* RecordedMatrixOf(const Diagram& diagram, const std::string& name, bool everyStep) {
    for (const VariableRef& matrix : diagram.matrices)
        if (name == matrix.text + ".csv") return &matrix;
    const auto stepFile = everyStep ? StepFileOf(diagram, name) : std::nullopt;
    return stepFile && stepFile->second <= diagram.steps ? stepFile->first : nullptr;
}

constexpr char StandardOutputError[] = "cannot write the output to standard output";

class FileSink : public RunSink {
public:
    // Opens or checks every output the run will write, so that a target that cannot take its file
    // stops the run before the first step. Throws OutputError.
    FileSink(std::ostream& out, const fs::path& output, fs::path matrixDir, const Diagram& diagram, bool everyStep,
             const fs::path& savedTexts, const FileRoles& guarded, RunLife& life)
        : out_(out),
          matrixDir_(std::move(matrixDir)),
          diagram_(diagram),
          files_(guarded, [&life](fs::path folder) { life.Discard(std::move(folder)); }),
          toFile_(!output.empty()) {
        if (toFile_) scalarFile_ = files_.Open(output, "the scalar output (-o)");
        if (!savedTexts.empty()) savedTexts_ = files_.Open(savedTexts, "the saved texts (--save-texts)");
        for (const VariableRef& matrix : diagram.matrices)
            atEnd_.emplace(matrix.text + ".csv", files_.Open(matrixDir_ / (matrix.text + ".csv"),
                                                             "the file of the recorded matrix " + matrix.text));
        if (!everyStep || diagram.matrices.empty()) return;
        // The longest step file's name stands for all of them; what already lies at their names
        // is found by one look at the folder. Step files of an earlier run that this one does not
        // write over (it was longer, or this one stops early) go with the commit: this run's
        // series must not read as continuing there.
        for (const VariableRef& matrix : diagram.matrices) {
            const std::string role = StepFileRole(matrix);
            files_.Check(matrixDir_ / (matrix.text + ".step" + std::to_string(diagram.steps) + ".csv"), role);
            series_.emplace(&matrix, files_.AddSeries(matrixDir_, matrix.text + ".step", ".csv", diagram.steps, role));
        }
        // (Opening the files at the end has shown that the folder takes files.)
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(matrixDir_, error))
            if (const auto stepFile = StepFileOf(diagram, entry.path().filename().string()))
                files_.Remove(entry.path(), StepFileRole(*stepFile->first));
    }
    void ScalarText(std::string_view text) override {
        if (toFile_) {
            files_.Write(scalarFile_, text);
            return;
        }
        // A reader that went away (or a full disk) ends the run now, not after its last step.
        if (!out_.write(text.data(), static_cast<std::streamsize>(text.size()))) throw OutputError(StandardOutputError);
    }
    void BeginMatrix(const std::string& name) override {
        if (const auto found = atEnd_.find(name); found != atEnd_.end()) {
            matrix_ = found->second;
            return;
        }
        // A step file goes straight into its series, which keeps nothing per file.
        const auto stepFile = StepFileOf(diagram_, name);
        if (!stepFile || series_.count(stepFile->first) == 0) throw OutputError(name + ": not an output of this run");
        matrix_ = files_.OpenNext(series_.at(stepFile->first), stepFile->second);
    }
    void MatrixText(std::string_view text) override { files_.Write(matrix_, text); }
    void EndMatrix() override { files_.Close(matrix_); }
    void SavedTextsFile(std::string_view text) override {
        if (!savedTexts_.has_value()) return;
        files_.Write(*savedTexts_, text);
        files_.Close(*savedTexts_);
    }
    // Whether `name` is where an output goes (or an earlier step file that goes with the commit).
    bool IsOutputName(const fs::path& name) const { return files_.IsOutputName(name); }
    // False when `interrupted` made the commit put everything back.
    bool Commit(const std::function<bool()>& interrupted) {
        out_.flush();
        if (!toFile_ && !out_) throw OutputError(StandardOutputError);
        return files_.Commit(interrupted);
    }

private:
    static std::string StepFileRole(const VariableRef& matrix) {
        return "a step file of the recorded matrix " + matrix.text;
    }

    std::ostream& out_;
    fs::path matrixDir_;
    const Diagram& diagram_;
    PendingFiles files_;
    bool toFile_;
    std::size_t scalarFile_ = 0;
    std::map<std::string, std::size_t> atEnd_;
    std::map<const VariableRef*, std::size_t> series_;  // each recorded matrix's step files
    std::size_t matrix_ = 0;
    std::optional<std::size_t> savedTexts_;
};

// The texts of an earlier run, which take the place of what the diagram gives its blocks.
LoadedTexts LoadSavedTexts(const Diagram& diagram, const fs::path& file) {
    LoadedTexts texts(diagram.blocks.size());
    for (auto& entry : ReadSavedTextsFile(file)) {
        const std::string& name = entry.first;
        const auto block = std::find_if(diagram.blocks.begin(), diagram.blocks.end(),
                                        [&name](const DiagramBlock& b) { return b.name == name; });
        if (block == diagram.blocks.end())
            throw FileError(file, 0, "a text for block " + ShownText(name) + ", which the diagram does not have");
        texts[static_cast<std::size_t>(block - diagram.blocks.begin())] = std::move(entry.second);
    }
    return texts;
}

// What keeps `folder` from taking output files, or "" when nothing does; never throws (a folder
// that cannot be searched or a loop of symbolic links is a mistake in an option, not a crash).
std::string FolderProblem(const fs::path& folder) {
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    if (fs::is_directory(status)) return "";
    if (status.type() == fs::file_type::not_found) return "does not exist";
    if (error) return "cannot be used: " + error.message();
    return "is not a folder";
}

// The recorded matrix whose file would replace the scalar CSV, or nullptr: both are renamed onto
// their names when the run ends, and the later one would win.
const VariableRef* MatrixAtOutput(const Diagram& diagram, const fs::path& output, const fs::path& matrixDir,
                                  bool everyStep) {
    if (output.empty()) return nullptr;
    std::error_code error;
    const fs::path outputFolder = fs::weakly_canonical(fs::absolute(output).parent_path(), error);
    const fs::path folder = fs::weakly_canonical(fs::absolute(matrixDir), error);
    if (error || outputFolder != folder) return nullptr;
    return RecordedMatrixOf(diagram, output.filename().string(), everyStep);
}

}  // namespace

namespace {

// <the folder of the running blockhost>/../name: a folder of the build that blockhost belongs to.
fs::path BesideBuild(const char* name) {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) return fs::path(name);
    return (self.parent_path().parent_path() / name).lexically_normal();
}

}  // namespace

fs::path DefaultPluginsDir() {
    return BesideBuild("plugins");
}

fs::path DefaultTemplatesDir() {
    return BesideBuild("include");
}

namespace {

// What the options name, checked before anything is made: a mistake costs no run and leaves
// nothing behind.
struct CheckedOptions {
    fs::path matrixDir;
    fs::path pluginsDir;
    fs::path templatesDir;
};

std::optional<CheckedOptions> CheckOptions(const RunOptions& options, std::ostream& err) {
    const fs::path& output = options.output;
    CheckedOptions checked;
    checked.matrixDir = options.matrixDir;
    if (checked.matrixDir.empty())
        checked.matrixDir = output.empty() ? fs::path(".") : fs::absolute(output).parent_path();
    if (!output.empty()) {
        if (const std::string problem = FolderProblem(fs::absolute(output).parent_path()); !problem.empty()) {
            err << "blockhost: the folder of " << EscapedText(output.string()) << " " << problem << "\n";
            return std::nullopt;
        }
    }
    if (const std::string problem = FolderProblem(checked.matrixDir); !problem.empty()) {
        err << "blockhost: the matrix folder " << EscapedText(checked.matrixDir.string()) << " " << problem << "\n";
        return std::nullopt;
    }
    checked.pluginsDir = options.pluginsDir.empty() ? DefaultPluginsDir() : options.pluginsDir;
    checked.templatesDir = options.templatesDir.empty() ? DefaultTemplatesDir() : options.templatesDir;
    return checked;
}

// A run's pieces in the order they are made; each goes in the reverse order, however the run
// ends, and `life`, made before all of them, removes the folders they leave last.
int RunWithin(RunLife& life, const RunOptions& options, std::ostream& out, std::ostream& err) {
    // Reading: the diagram and the texts to load.
    const std::optional<CheckedOptions> checked = CheckOptions(options, err);
    if (!checked) return RunRefused;
    Diagram diagram = ReadDiagram(options.diagram, checked->pluginsDir);
    LoadedTexts texts;
    if (!options.loadTexts.empty()) texts = LoadSavedTexts(diagram, options.loadTexts);
    if (const VariableRef* matrix = MatrixAtOutput(diagram, options.output, checked->matrixDir, options.everyStep)) {
        err << "blockhost: " << EscapedText(options.output.string()) << " is also the file of the recorded matrix "
            << matrix->text << "; write the scalars to another file or the matrices to another folder (--matrix-dir)\n";
        return RunRefused;
    }

    // Preparing: from here on the run makes what it must remove again.
    life.Enter(RunPhase::Preparing);
    // The blocks' model files (copies of their templates in the run's working folder), then the
    // files they may rewrite and the files the run reads, then the outputs' staging.
    const RunModelFiles modelFiles(diagram, checked->pluginsDir, checked->templatesDir, &life);
    const RunFiles files(diagram, options, checked->pluginsDir, modelFiles, &life);
    std::optional<FileSink> sink;
    try {
        sink.emplace(out, options.output, checked->matrixDir, diagram, options.everyStep, options.saveTexts,
                     files.Guarded(), life);
    } catch (const OutputError& e) {
        err << "blockhost: " << e.what() << "\n";
        return RunRefused;
    }
    // The host's session; the temporary files of the working folder go with it as a whole.
    RunSession session(err, diagram, options.moveAreas, [&](const std::string& name, const FileIdentity& file) {
        return modelFiles.InWorkFolder(name) || files.Keeps(name, file) || sink->IsOutputName(name);
    });
    // Made last, so gone first: however the run ends from here on, what follows only removes.
    const RunLife::RemovingWhenDone removing(life);

    // Preparing the plan and Stepping.
    const RunControl control{options.everyStep, &life, !options.saveTexts.empty(),
                             options.loadTexts.empty() ? nullptr : &texts};
    const RunEnd end = RunDiagram(diagram, control, *sink);
    life.CheckStop();

    // Committing: a signal before half of the outputs are in place puts them all back and stops
    // the run; after that the outputs are this run's, and a signal is only noted.
    life.Enter(RunPhase::Committing);
    if (!sink->Commit([] { return RunLife::Received() != 0; })) life.CheckStop();
    if (!end.stoppedBy) return RunSucceeded;
    err << "blockhost: " << (end.stoppedBy->empty() ? "a plug-in" : "block " + *end.stoppedBy)
        << " asked to stop the calculation "
        << (end.steps == 0 ? "before the first step" : "in step " + std::to_string(end.steps))
        << "; the run ends there\n";
    return RunStopped;
}

}  // namespace

int RunDiagramCommand(const RunOptions& options, std::ostream& out, std::ostream& err) {
    // Outlives the error report: a signal that follows the first (GNU timeout sends two) while
    // the run removes its files or says why it stopped is only noted, and cannot end the process
    // before the message is out.
    RunLife life;
    return ReportErrors(err, [&]() -> int { return RunWithin(life, options, out, err); });
}

}  // namespace blockhost
