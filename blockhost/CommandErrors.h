// What blockhost's commands answer when they end: one exit status per outcome, and the one place
// where an error of any kind becomes a message instead of ending the process unexplained.
#pragma once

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

// A run stopped because the process received `signal` (RunLife::CheckStop is where one becomes this).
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

}  // namespace blockhost
