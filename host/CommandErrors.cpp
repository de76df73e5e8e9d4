#include "host/CommandErrors.h"

#include <new>
#include <ostream>
#include <string>

#include "host/Diagram.h"
#include "host/OutputFiles.h"

namespace host {
namespace {

volatile std::sig_atomic_t received = 0;
constexpr int Watched[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void NoteSignal(int signal) {
    received = signal;
}

}  // namespace

RunInterrupted::RunInterrupted(int signal)
    : std::runtime_error("interrupted by signal " + std::to_string(signal) + "; no output file was written"),
      signal_(signal) {}

int ReportErrors(std::ostream& err, const std::function<int()>& body) {
    try {
        return body();
    } catch (const DiagramError& e) {
        err << e.what() << "\n";
        return RunRefused;
    } catch (const RunRefusal& e) {
        err << "blockhost: " << e.what() << "\n";
        return RunRefused;
    } catch (const RunInterrupted& e) {
        err << "blockhost: " << e.what() << "\n";
        return RunInterruptedBase + e.Signal();
    } catch (const std::bad_alloc&) {
        err << "blockhost: out of memory\n";
        return RunFailed;
    } catch (const std::exception& e) {  // HostError, OutputError and whatever the file system throws
        err << "blockhost: " << e.what() << "\n";
        return RunFailed;
    } catch (...) {
        err << "blockhost: an unknown error ended the command\n";
        return RunFailed;
    }
}

InterruptionWatch::InterruptionWatch() {
    received = 0;
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;  // a second signal is not ignored if the run does not stop
    for (std::size_t i = 0; i < std::size(Watched); ++i) {
        ::sigaction(Watched[i], nullptr, &previous_[i]);
        // A signal the caller ignores (nohup, a background job) stays ignored.
        if (previous_[i].sa_handler != SIG_IGN) ::sigaction(Watched[i], &action, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &previousPipe_);
}

InterruptionWatch::~InterruptionWatch() {
    for (std::size_t i = 0; i < std::size(Watched); ++i) ::sigaction(Watched[i], &previous_[i], nullptr);
    ::sigaction(SIGPIPE, &previousPipe_, nullptr);
    received = 0;
}

const volatile std::sig_atomic_t& InterruptionWatch::Received() {
    return received;
}

}  // namespace host
