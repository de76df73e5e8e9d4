// What blockhost's commands answer when they end: one exit status per outcome, and the one place
// where an error of any kind becomes a message instead of ending the process unexplained.
#pragma once

#include <csignal>
#include <functional>
#include <iosfwd>
#include <stdexcept>

namespace host {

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

// A run stopped because the process received `signal`.
class RunInterrupted : public std::runtime_error {
public:
    explicit RunInterrupted(int signal);
    int Signal() const { return signal_; }

private:
    int signal_;
};

// Runs `body` and answers its status; an exception becomes a message on `err` ("FILE:LINE: what"
// for a diagram error, "blockhost: what" for the rest) and the status that its kind stands for.
int ReportErrors(std::ostream& err, const std::function<int()>& body);

// While it lives, SIGINT, SIGTERM and SIGHUP only set Received() (a second one ends the process
// as usual; one that the caller ignores stays ignored), so that a run can stop between steps and
// remove what it has not committed. SIGPIPE is ignored meanwhile: a reader of standard output
// that goes away makes a write fail, which ends the run the same way, instead of ending the
// process.
class InterruptionWatch {
public:
    InterruptionWatch();
    InterruptionWatch(const InterruptionWatch&) = delete;
    InterruptionWatch& operator=(const InterruptionWatch&) = delete;
    ~InterruptionWatch();
    // The number of the signal received, or 0.
    static const volatile std::sig_atomic_t& Received();

private:
    struct sigaction previous_[3];
    struct sigaction previousPipe_;
};

}  // namespace host
