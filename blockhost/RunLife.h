// A run of `blockhost run` from its start to its end: the phase it is in, what a signal does in
// each phase, and the folders it makes (the working folder of the model copies, the outputs'
// staging folders), which go when it ends, however it ends.
//
// The phases and what SIGINT, SIGTERM or SIGHUP does in each:
//   Reading     the diagram, its series, the saved texts: nothing to remove yet, so in a process
//               that ends with the run the signal ends it at once; otherwise it is noted.
//   Preparing   model copies, plug-ins, blocks; Stepping: steps and the output files. The signal
//               is noted and the run stops at its next check (before the host's next event, the
//               next model copy, the next piece of a matrix file). A second one more than a second
//               later, while a plug-in does not return, ends the process as the signal would.
//   Committing  the outputs are put in place, all or nothing: a signal before half of them are
//               in place puts them all back and stops the run; after that it is only noted.
//   Removing    what the run leaves goes; a signal is only noted.
// Only one check turns a noted signal into RunInterrupted (Stop), and it enters Removing first.
#pragma once

#include <chrono>
#include <csignal>
#include <filesystem>
#include <vector>

namespace blockhost {

enum class RunPhase { Reading, Preparing, Stepping, Committing, Removing };

class RunLife {
public:
    // Installs the signal handlers (a signal the caller ignores stays ignored; SIGPIPE is ignored
    // while the run lasts, so that a reader that goes away makes a write fail instead of ending
    // the process). Begins with Reading.
    RunLife();
    RunLife(const RunLife&) = delete;
    RunLife& operator=(const RunLife&) = delete;
    // Removes the folders the run holds (see Discard) and gives back the handlers it found; in a
    // process that ends with the run, leaves its handler in place, only noting signals, so that a
    // signal after the run cannot turn its status into a signal's.
    ~RunLife();

    // For a process that ends with its run (the command line): see Reading above and ~RunLife.
    static void EndsWithTheProcess();

    void Enter(RunPhase phase);
    RunPhase Phase() const { return phase_; }

    // The number of the signal received, or 0.
    static int Received();
    // Where the host looks between blocks: while it holds a signal's number, calls from one block
    // to another are refused, so that a chain of them unwinds at once.
    static const volatile std::sig_atomic_t* StopFlag();
    // Throws RunInterrupted, in Removing, when a signal has come.
    void CheckStop() {
        if (*flag_ != 0) Stop();
    }

    // Takes a folder of the run to remove when the run ends: here while that is quick, or while no
    // signal asks the run to end, and the rest by a detached process (RemoveDetached).
    void Discard(std::filesystem::path folder);

    // Enters Removing when it goes: made after the pieces a run removes, so destroyed before them.
    class RemovingWhenDone {
    public:
        explicit RemovingWhenDone(RunLife& life) : life_(life) {}
        RemovingWhenDone(const RemovingWhenDone&) = delete;
        RemovingWhenDone& operator=(const RemovingWhenDone&) = delete;
        ~RemovingWhenDone() { life_.Enter(RunPhase::Removing); }

    private:
        RunLife& life_;
    };

    // For tests: how long the removal at the end may take in this process once a signal has come
    // before the rest goes to a detached process.
    static void SetRemovalBudget(std::chrono::milliseconds budget);

private:
    [[noreturn]] void Stop();

    const volatile std::sig_atomic_t* flag_ = StopFlag();
    RunPhase phase_ = RunPhase::Reading;
    std::vector<std::filesystem::path> discarded_;
    struct sigaction previous_[3];
    struct sigaction previousPipe_;
};

}  // namespace blockhost
