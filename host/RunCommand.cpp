#include "host/RunCommand.h"

#include <charconv>
#include <string_view>

#include "host/CallLog.h"
#include "host/Cp1251.h"
#include "host/Diagram.h"
#include "host/DiagramRunner.h"
#include "host/Host.h"
#include "host/OutputFiles.h"

namespace host {
namespace fs = std::filesystem;

namespace {

std::ostream* messageStream = nullptr;

void PrintMessage(const MessageBoxRecord& message) {
    if (messageStream == nullptr) return;
    const HostBlock* block = message.block != 0 ? Host::Instance().FindBlock(message.block) : nullptr;
    *messageStream << "message" << (block != nullptr ? " from " + block->name : std::string()) << ": ";
    if (!message.caption.empty()) *messageStream << Cp1251ToUtf8(message.caption) << ": ";
    *messageStream << Cp1251ToUtf8(message.text) << "\n";
}

// Plug-in messages reach `err` only while the run lasts; recording every service call would grow
// without bound over a long run.
class RunSession {
public:
    explicit RunSession(std::ostream& err) : logging_(CallLog::Instance().Enabled()) {
        messageStream = &err;
        Host::Instance().SetMessageSink(PrintMessage);
        CallLog::Instance().SetEnabled(false);
    }
    RunSession(const RunSession&) = delete;
    RunSession& operator=(const RunSession&) = delete;
    ~RunSession() {
        Host::Instance().SetMessageSink(nullptr);
        messageStream = nullptr;
        CallLog::Instance().SetEnabled(logging_);
    }

private:
    bool logging_;
};

class FileSink : public RunSink {
public:
    FileSink(std::ostream& out, const fs::path& output, fs::path matrixDir)
        : out_(out), matrixDir_(std::move(matrixDir)) {
        if (!output.empty()) scalarFile_ = files_.Open(output);
        toFile_ = !output.empty();
    }
    void ScalarLine(const std::string& line) override {
        if (toFile_)
            files_.Write(scalarFile_, line);
        else
            out_ << line;
    }
    void MatrixFile(const std::string& name, const std::string& content) override {
        files_.WriteWhole(matrixDir_ / name, content);
    }
    void Commit() {
        out_.flush();
        if (!toFile_ && !out_) throw OutputError("cannot write the output to standard output");
        files_.Commit();
    }

private:
    std::ostream& out_;
    fs::path matrixDir_;
    PendingFiles files_;
    std::size_t scalarFile_ = 0;
    bool toFile_ = false;
};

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

// The recorded matrix whose file (at the end, or after a step) would replace the scalar CSV, or
// nullptr: both are renamed onto their names when the run ends, and the later one would win.
const VariableRef* MatrixAtOutput(const Diagram& diagram, const fs::path& output, const fs::path& matrixDir,
                                  bool everyStep) {
    if (output.empty()) return nullptr;
    // Only the folders are resolved: the rename replaces a symbolic link at the name itself.
    std::error_code error;
    const fs::path outputFolder = fs::weakly_canonical(fs::absolute(output).parent_path(), error);
    const fs::path folder = fs::weakly_canonical(fs::absolute(matrixDir), error);
    if (error || outputFolder != folder) return nullptr;
    const std::string name = output.filename().string();
    for (const VariableRef& matrix : diagram.matrices) {
        if (name == matrix.text + ".csv") return &matrix;
        const std::string prefix = matrix.text + ".step";
        if (!everyStep || !name.starts_with(prefix) || !name.ends_with(".csv")) continue;
        const std::string_view digits(name.data() + prefix.size(), name.size() - prefix.size() - 4);
        int64_t step = 0;
        const auto read = std::from_chars(digits.data(), digits.data() + digits.size(), step);
        if (read.ec == std::errc() && read.ptr == digits.data() + digits.size() && digits[0] != '0' && step >= 1 &&
            step <= diagram.steps)
            return &matrix;
    }
    return nullptr;
}

}  // namespace

fs::path DefaultPluginsDir() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) return fs::path("plugins");
    return (self.parent_path().parent_path() / "plugins").lexically_normal();
}

int RunDiagramCommand(const RunOptions& options, std::ostream& out, std::ostream& err) {
    const fs::path output = options.output;
    fs::path matrixDir = options.matrixDir;
    if (matrixDir.empty()) matrixDir = output.empty() ? fs::path(".") : fs::absolute(output).parent_path();
    if (!output.empty()) {
        if (const std::string problem = FolderProblem(fs::absolute(output).parent_path()); !problem.empty()) {
            err << "blockhost: the folder of " << output.string() << " " << problem << "\n";
            return RunRefused;
        }
    }
    if (const std::string problem = FolderProblem(matrixDir); !problem.empty()) {
        err << "blockhost: the matrix folder " << matrixDir.string() << " " << problem << "\n";
        return RunRefused;
    }
    try {
        // Checked before the run, so that a mistake costs no run and leaves nothing behind.
        const Diagram diagram =
            ReadDiagram(options.diagram, options.pluginsDir.empty() ? DefaultPluginsDir() : options.pluginsDir);
        if (const VariableRef* matrix = MatrixAtOutput(diagram, output, matrixDir, options.everyStep)) {
            err << "blockhost: " << output.string() << " is also the file of the recorded matrix " << matrix->text
                << "; write the scalars to another file or the matrices to another folder (--matrix-dir)\n";
            return RunRefused;
        }
        RunSession session(err);
        FileSink sink(out, output, matrixDir);
        RunDiagram(diagram, options.everyStep, sink);
        sink.Commit();
        return RunSucceeded;
    } catch (const DiagramError& e) {
        err << e.what() << "\n";
        return RunRefused;
    } catch (const OutputError& e) {
        err << "blockhost: " << e.what() << "\n";
        return RunFailed;
    } catch (const std::exception& e) {  // HostError and whatever the file system or memory throws
        err << "blockhost: " << e.what() << "\n";
        return RunFailed;
    }
}

}  // namespace host
