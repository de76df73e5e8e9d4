// A signal that comes while `blockhost run` prepares its blocks ends the run before the host sends
// another event: a function on its way along a chain of blocks goes no further, nothing is
// written, and the staging and working folders go, even when a later signal follows.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "blockhost/RunCommand.h"
#include "blockhost/RunLife.h"
#include "host/Host.h"
#include "tests/HostFixture.h"
#include "tests/ScratchFolder.h"
#include "tests/integration/run/RunFixture.h"

namespace {

namespace fs = std::filesystem;

constexpr int Relays = 6;

// A calculator that sends its function when it loads its text as part of a saved system, and a
// chain of relays behind it, each passing the function on to the next.
std::string LoadedChain() {
    std::string diagram =
        "steps = 2\n[host]\nloaded_from_file = true\n"
        "[[blocks]]\nname = \"src\"\nplugin = \"evaluator7\"\n";
    for (int r = 1; r <= Relays; ++r)
        diagram += "[[blocks]]\nname = \"r" + std::to_string(r) + "\"\nplugin = \"relay\"\n";
    std::string from = "src";
    for (int r = 1; r <= Relays; ++r) {
        const std::string to = "r" + std::to_string(r);
        diagram.append("[[links]]\nfrom = \"")
            .append(from)
            .append(".FuncOut\"\nto = \"")
            .append(to)
            .append(".FuncIn\"\n");
        from = to;
    }
    return diagram + "[record]\nscalars = [\"src.Result\"]\n";
}

class SignalRunTest : public RunFolderTest {
protected:
    void SetUp() override {
        RunFolderTest::SetUp();
        fs::create_directory(folder_ / "out");
        Write("out/run.csv", "old\n");
        *Arrivals() = 0;
    }
    void TearDown() override {
        *SignalAtArrival() = 0;
        blockhost::RunLife::SetRemovalBudget(std::chrono::milliseconds(100));
        RunFolderTest::TearDown();
    }

    static int32_t* Arrivals() { return host::Host::Instance().RegisterGlobalInt("test.relay.order"); }
    static int32_t* SignalAtArrival() { return host::Host::Instance().RegisterGlobalInt("test.relay.signal"); }

    int Run() {
        blockhost::RunOptions options = Options(LoadedChain());
        options.output = folder_ / "out" / "run.csv";
        return RunFolderTest::Run(options);
    }

    // Whatever the run may leave: its staging folder beside the output, its working folder. What
    // a detached process removes may take a moment; only a run that leaves them for good fails.
    void ExpectNothingLeft() const {
        EXPECT_EQ(ReadText(folder_ / "out" / "run.csv"), "old\n");
        for (int wait = 0; wait < 600 && !Left().empty(); ++wait) usleep(50000);
        for (const fs::path& left : Left()) ADD_FAILURE() << "left: " << left;
    }
    std::vector<fs::path> Left() const {
        std::vector<fs::path> left;
        for (const fs::path& folder : {folder_ / "out", folder_ / "tmp"})
            for (const fs::directory_entry& entry : fs::directory_iterator(folder))
                if (entry.path().filename() != "run.csv") left.push_back(entry.path());
        return left;
    }
};

TEST_F(SignalRunTest, ASignalInTheMiddleOfATransferEndsThePreparationThere) {
    ASSERT_EQ(Run(), 0) << err_.str();
    ASSERT_EQ(*Arrivals(), Relays) << "the function passes along the whole chain while the blocks load";
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        *Arrivals() = 0;
        Write("out/run.csv", "old\n");
        *SignalAtArrival() = signal;  // the first relay the function reaches
        EXPECT_EQ(Run(), 128 + signal) << err_.str();
        EXPECT_EQ(*Arrivals(), 1) << "the function went on after the signal";
        EXPECT_NE(err_.str().find("interrupted by signal " + std::to_string(signal)), std::string::npos) << err_.str();
        ExpectNothingLeft();
    }
}

// A relay that, when it is destroyed, waits past the window in which a repeated signal counts as
// the first and then sends one more. In a child process: a removal that is not shielded ends the
// process, which would end the test program too.
TEST_F(SignalRunTest, ASecondSignalDoesNotCutTheRemovalShort) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        *SignalAtArrival() = SIGTERM;
        *host::Host::Instance().RegisterGlobalInt("test.relay.signalAtCleanup") = SIGTERM;
        const int status = Run();
        _exit(status);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    ExpectNothingLeft();
}

}  // namespace

// What is left to remove once a signal has come goes to a detached process when removing it here
// would keep the user waiting (here: at once): the run still ends with the signal's status, and
// nothing of it stays.
TEST_F(SignalRunTest, WhatASignalledRunLeavesIsRemovedByADetachedProcess) {
    blockhost::RunLife::SetRemovalBudget(std::chrono::milliseconds(0));
    *SignalAtArrival() = SIGTERM;
    EXPECT_EQ(Run(), 128 + SIGTERM) << err_.str();
    EXPECT_NE(err_.str().find("interrupted by signal " + std::to_string(SIGTERM)), std::string::npos) << err_.str();
    ExpectNothingLeft();
}

// The folders of a run killed outright, whatever they hold, go in a process of their own; the
// folders of a run still going, and anything not named as a run's folder, stay.
TEST_F(SignalRunTest, FoldersThatKilledRunsLeftGoAndOthersStay) {
    const pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) _exit(0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const std::string dead = std::to_string(gone);
    const std::string alive = std::to_string(getppid());
    for (const std::string& name :
         {"tmp/blockhost-models." + dead + ".abc123/a.mdl", "out/.blockhost-run." + dead + ".Xyz789/kept.AAAAAA/1",
          "tmp/blockhost-models." + alive + ".abc123/a.mdl", "tmp/blockhost-models." + dead + ".abc12/a.mdl"})
        Write(name, "left\n");
    ASSERT_EQ(Run(), 0) << err_.str();
    std::vector<fs::path> left;
    for (int wait = 0; wait < 600; ++wait) {
        left.clear();
        for (const fs::path& path : Left()) left.push_back(path.filename());
        if (left.size() <= 2) break;
        usleep(50000);
    }
    std::vector<fs::path> kept{"blockhost-models." + alive + ".abc123", "blockhost-models." + dead + ".abc12"};
    std::sort(left.begin(), left.end());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(left, kept);
}
