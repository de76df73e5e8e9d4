// What blockhost's commands answer when they end: one exit status per outcome, and the one place
// where an error of any kind becomes a message instead of ending the process unexplained.
#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace blockhost {

// Exit statuses of blockhost's commands.
enum RunStatus : int {
    RunSucceeded = 0,
    // run: the run started but could not finish (an output could not be written, a matrix not
    // carried); check: a plug-in could not be loaded, could not make its block or left memory held.
    RunFailed = 1,
    RunRefused = 2,  // a diagram error, a refused plug-in or a bad option: nothing was run or written
    // run: a block asked the host to stop the calculation; the outputs hold the steps up to and
    // including the one in which it asked.
    RunStopped = 3,
    // A run ended by a signal (SIGINT, SIGTERM or SIGHUP) answers 128 + the signal's number, as a
    // shell reports a program that the signal ended.
    RunInterruptedBase = 128,
};

// What keeps a run from starting although its diagram and options are right (a working folder
// that cannot be made): reported as "blockhost: what", with the status of a refused run.
class RunRefusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A run stopped because the process received `signal`.
class RunInterrupted : public std::runtime_error {
public:
    explicit RunInterrupted(int signal);
    int Signal() const { return signal_; }

private:
    int signal_;
};

// What a run may take from memory: the machine's available memory and free swap as /proc/meminfo
// gives them (kB), so that running out makes an allocation fail, and the command say "out of
// memory", before the kernel would end the process. Nothing for a text that lacks either.
std::optional<std::uint64_t> MemoryLimitFrom(std::string_view meminfo);
// Lowers the process's data limit to MemoryLimitFrom the machine's figures, never raising it. Does
// nothing in a build whose memory checker reserves more address space than any limit would allow.
void LimitMemoryToAvailable();

// Runs `body` and answers its status; an exception becomes a message on `err` ("FILE:LINE: what"
// for a diagram error, "blockhost: what" for the rest) and the status that its kind stands for.
int ReportErrors(std::ostream& err, const std::function<int()>& body);

// While it lives, SIGINT, SIGTERM and SIGHUP only set Received() (one that the caller ignores
// stays ignored), so that a run can stop between steps and remove what it has not committed. A
// repeat within a second of the first signal is the same request (GNU timeout sends its signal
// twice); a later one ends the process as usual, for a run that does not stop, unless Shield()
// was called: from then on signals are only noted, so that they cannot cut the removal short.
// SIGPIPE is ignored meanwhile: a reader of standard output that goes away makes a write fail,
// which ends the run the same way, instead of ending the process.
class InterruptionWatch {
public:
    InterruptionWatch();
    InterruptionWatch(const InterruptionWatch&) = delete;
    InterruptionWatch& operator=(const InterruptionWatch&) = delete;
    ~InterruptionWatch();
    // The number of the signal received, or 0.
    static const volatile std::sig_atomic_t& Received();
    // The run has ended, or its outputs are being put in place: what follows only finishes that
    // or removes what the run leaves.
    static void Shield();
    // For a process that ends with the run. Until the run begins to hold anything that it would
    // have to remove (Holding), a signal ends the process at once, saying so, with the status of a
    // run that the signal stopped: reading a large diagram is not waited for. A watch that ends
    // leaves its handler in place, shielded, so that a signal between the end of the run and the
    // end of the process is only noted and cannot turn the run's status into a signal's (the
    // outputs may be in place).
    static void KeepUntilExit();
    // The run is about to make what it must remove again (working folders, staged outputs): from
    // here on a signal is noted, and the run stops at its next check.
    static void Holding();

private:
    struct sigaction previous_[3];
    struct sigaction previousPipe_;
};

}  // namespace blockhost
