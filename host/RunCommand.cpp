#include "host/RunCommand.h"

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
    if (!fs::is_directory(matrixDir)) {
        err << "blockhost: the matrix folder " << matrixDir.string() << " does not exist\n";
        return RunRefused;
    }
    if (!output.empty() && !fs::is_directory(fs::absolute(output).parent_path())) {
        err << "blockhost: the folder of " << output.string() << " does not exist\n";
        return RunRefused;
    }
    try {
        // Checked before the run, so that a mistake costs no run and leaves nothing behind.
        const Diagram diagram =
            ReadDiagram(options.diagram, options.pluginsDir.empty() ? DefaultPluginsDir() : options.pluginsDir);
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
