// Whatever a command throws becomes one message and the status its kind stands for.
#include <gtest/gtest.h>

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
