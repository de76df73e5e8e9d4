// Whatever a command throws becomes one message and the status its kind stands for.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "blockhost/CommandErrors.h"
#include "blockhost/Diagram.h"
#include "blockhost/OutputFiles.h"
#include "blockhost/RunLife.h"

namespace {

TEST(CommandErrorsTest, EveryKindOfErrorBecomesAMessageAndAStatus) {
    struct Case {
        const char* name;
        std::function<int()> body;
        int status;
        std::string message;  // the whole message, or how it starts for a diagram error
    };
    const Case cases[] = {
        {"success", [] { return 0; }, 0, ""},
        {"a status of its own", [] { return 2; }, 2, ""},
        {"diagram",
         []() -> int {
             blockhost::ReadDiagram("/nonexistent/d.toml", "/nonexistent");
             return 0;
         },
         blockhost::RunRefused, "/nonexistent/d.toml:"},
        {"output", []() -> int { throw blockhost::OutputError("run.csv: cannot write: No space left on device"); },
         blockhost::RunFailed, "blockhost: run.csv: cannot write: No space left on device\n"},
        {"host", []() -> int { throw host::HostError("step 2: the host could not copy the matrix into m.X"); },
         blockhost::RunFailed, "blockhost: step 2: the host could not copy the matrix into m.X\n"},
        {"memory", []() -> int { throw std::bad_alloc(); }, blockhost::RunFailed, "blockhost: out of memory\n"},
        {"signal", []() -> int { throw blockhost::RunInterrupted(SIGTERM); }, 128 + SIGTERM,
         "blockhost: interrupted by signal 15; no output file was written\n"},
        {"anything else", []() -> int { throw 42; }, blockhost::RunFailed,
         "blockhost: an unknown error ended the command\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream err;
        EXPECT_EQ(blockhost::ReportErrors(err, c.body), c.status);
        if (c.status == blockhost::RunRefused && !c.message.empty()) {
            EXPECT_EQ(err.str().rfind(c.message, 0), 0u) << err.str();
        } else {
            EXPECT_EQ(err.str(), c.message);
        }
    }
}

TEST(CommandErrorsTest, ASignalIsNotedWhileWatchedAndAnIgnoredOneStaysIgnored) {
    std::signal(SIGHUP, SIG_IGN);
    {
        const blockhost::RunLife life;
        EXPECT_EQ(blockhost::RunLife::Received(), 0);
        std::raise(SIGTERM);
        EXPECT_EQ(blockhost::RunLife::Received(), SIGTERM);
        std::raise(SIGHUP);  // ignored, as before
        EXPECT_EQ(blockhost::RunLife::Received(), SIGTERM);
    }
    EXPECT_EQ(blockhost::RunLife::Received(), 0);
    EXPECT_EQ(std::signal(SIGHUP, SIG_DFL), SIG_IGN);
    EXPECT_EQ(std::signal(SIGTERM, SIG_DFL), SIG_DFL);  // the watch gave back what it found
}

// What a signal does depends on where the run is (blockhost/README.md, RunLife.h): SIGTERM, then
// perhaps a second signal a while later, in a process that runs one run. In a process of its own:
// a signal that ends it would end the test program too.
TEST(CommandErrorsTest, WhatASignalDoesDependsOnWhereTheRunIs) {
    using blockhost::RunPhase;
    struct Case {
        const char* label;
        bool endsWithTheProcess;  // as the command line's process does
        RunPhase phase;
        bool stopped;     // the run has heard the first signal and stopped: it only removes
        int second;       // the second signal, 0: none
        int afterMs;      // how long after the first
        std::string end;  // "exit N": the process ends with status N; "killed N": by signal N;
                          // "noted N": it goes on, holding signal N
    };
    const Case cases[] = {
        {"reading: nothing is made yet", true, RunPhase::Reading, false, 0, 0, "exit 143"},
        {"reading, in a process that goes on after the run", false, RunPhase::Reading, false, 0, 0, "noted 15"},
        {"preparing", true, RunPhase::Preparing, false, 0, 0, "noted 15"},
        {"preparing, a second signal at once", true, RunPhase::Preparing, false, SIGINT, 0, "noted 15"},
        {"stepping, a second signal within a second", true, RunPhase::Stepping, false, SIGTERM, 500, "noted 15"},
        {"stepping, a second signal more than a second later", true, RunPhase::Stepping, false, SIGINT, 1100,
         "killed 2"},
        {"committing, a second signal more than a second later", true, RunPhase::Committing, false, SIGINT, 1100,
         "noted 15"},
        {"removing, a second signal more than a second later", true, RunPhase::Removing, false, SIGINT, 1100,
         "noted 15"},
        {"stopped, a second signal more than a second later", true, RunPhase::Stepping, true, SIGINT, 1100, "noted 15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int null = ::open("/dev/null", O_WRONLY);  // the message of a process that ends
            if (null >= 0) ::dup2(null, STDERR_FILENO);
            if (c.endsWithTheProcess) blockhost::RunLife::EndsWithTheProcess();
            blockhost::RunLife life;  // begins with Reading
            if (c.phase != RunPhase::Reading) life.Enter(c.phase);
            std::raise(SIGTERM);
            if (c.stopped) {
                try {
                    life.CheckStop();
                } catch (const blockhost::RunInterrupted&) {
                }
            }
            if (c.second != 0) {
                timespec wait{c.afterMs / 1000, (c.afterMs % 1000) * 1000000L};
                while (::nanosleep(&wait, &wait) != 0) {
                }
                std::raise(c.second);
            }
            ::_exit(100 + blockhost::RunLife::Received());
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        std::string end = "?";
        if (WIFSIGNALED(status)) end = "killed " + std::to_string(WTERMSIG(status));
        if (WIFEXITED(status) && WEXITSTATUS(status) >= 128) end = "exit " + std::to_string(WEXITSTATUS(status));
        if (WIFEXITED(status) && WEXITSTATUS(status) >= 100 && WEXITSTATUS(status) < 128)
            end = "noted " + std::to_string(WEXITSTATUS(status) - 100);
        EXPECT_EQ(end, c.end);
    }
}

// The limit that makes running out of memory a failed allocation: available memory and free swap.
TEST(CommandErrorsTest, TheMemoryLimitIsWhatTheMachineHasFree) {
    struct Case {
        const char* meminfo;
        std::optional<std::uint64_t> limit;
    };
    const Case cases[] = {
        {"MemTotal:       16000000 kB\nMemFree:  100 kB\nMemAvailable:    8000000 kB\nSwapTotal: 0 kB\n"
         "SwapFree:        2000000 kB\n",
         std::uint64_t{10000000} * 1024},
        {"MemAvailable: 1 kB\nSwapFree: 0 kB", std::uint64_t{1024}},
        {"MemAvailable: 8000000 kB\n", std::nullopt},
        {"MemAvailable: lots\nSwapFree: 0 kB\n", std::nullopt},
        {"MemAvailable: 1 MB\nSwapFree: 0 kB\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(blockhost::MemoryLimitFrom(c.meminfo), c.limit) << c.meminfo;
}

}  // namespace
