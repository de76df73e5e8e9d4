#include "host/CommandErrors.h"

#include <cerrno>
#include <ctime>
#include <new>
#include <ostream>
#include <string>

#include "host/Diagram.h"
#include "host/OutputFiles.h"

namespace host {
namespace {

volatile std::sig_atomic_t received = 0;
volatile std::sig_atomic_t shielded = 0;
constexpr int Watched[] = {SIGINT, SIGTERM, SIGHUP};
// GNU timeout sends its signal to the run and then to the run's whole process group: a repeat
// that follows the first signal this closely is the same request.
constexpr long RepeatWindowNs = 1000000000;
// When the first signal came; touched only by the handler, which the watched signals cannot
// interrupt (they are all blocked while it runs).
timespec firstSignalAt{};

extern "C" void NoteSignal(int signal) {
    const int savedErrno = errno;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const long sinceFirst = (now.tv_sec - firstSignalAt.tv_sec) * 1000000000L + (now.tv_nsec - firstSignalAt.tv_nsec);
    if (received == 0) {
        received = signal;
        firstSignalAt = now;
    } else if (shielded == 0 && sinceFirst >= RepeatWindowNs) {
        // Asked again while the run has not stopped (a plug-in that does not return from its
        // event): the process ends as the signal would end it.
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        sigemptyset(&standard.sa_mask);
        ::sigaction(signal, &standard, nullptr);
        ::raise(signal);  // delivered when the handler returns
    }
    errno = savedErrno;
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
    shielded = 0;
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : Watched) sigaddset(&action.sa_mask, signal);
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
    shielded = 0;
}

void InterruptionWatch::Shield() {
    shielded = 1;
}

const volatile std::sig_atomic_t& InterruptionWatch::Received() {
    return received;
}

}  // namespace host
