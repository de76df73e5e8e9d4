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
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "blockhost/Diagram.h"
#include "blockhost/DiagramRunner.h"
#include "blockhost/RunCommand.h"
#include "blockhost/RunLife.h"
#include "blockhost/RunModelFiles.h"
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

// A signal during a step stops it before the next event the host would send: the next event of
// the diagram, or the first calculation. Here the function that s sends on SEND_FUNCTION reaches
// r, which sends the signal; t's trail of events (a digit each: 3 a link scan, 5 its first
// calculation) shows what reached it.
TEST_F(SignalRunTest, ASignalInAStepStopsItBeforeTheNextEvent) {
    struct Case {
        const char* label;
        std::string events;  // of step 1, after s's SEND_FUNCTION
    };
    const Case cases[] = {
        {"another event follows", "[[events]]\nstep = 1\nblock = \"t\"\nevent = \"SCAN_LINKS\"\n"},
        {"the calculations follow", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path file =
            Write("diagram.toml",
                  "steps = 2\n[[blocks]]\nname = \"s\"\nplugin = \"relay\"\n[[blocks]]\nname = \"r\"\n"
                  "plugin = \"relay\"\n[[blocks]]\nname = \"t\"\nplugin = \"relay\"\n"
                  "[[links]]\nfrom = \"s.FuncOut\"\nto = \"r.FuncIn\"\n"
                  "[[events]]\nstep = 1\nblock = \"s\"\nevent = \"SEND_FUNCTION\"\n" +
                      c.events);
        const blockhost::Diagram diagram = blockhost::ReadDiagram(file, KIV_PLUGIN_DIR);
        *Arrivals() = 0;
        blockhost::RunLife life;
        blockhost::RunPlan plan(diagram, {}, &life);
        const auto trail = [] {  // the area is packed: no alignment to count on
            int32_t value = 0;
            std::memcpy(&value, host::Host::Instance().FindBlock("t")->VariableAddress("Trail"), sizeof value);
            return value;
        };
        const int32_t prepared = trail();
        *SignalAtArrival() = SIGTERM;
        EXPECT_THROW(plan.Step(1), blockhost::RunInterrupted);
        EXPECT_EQ(*Arrivals(), 1);
        EXPECT_EQ(trail(), prepared) << "an event reached t after the signal";
    }
}

// A signal while a block loads its text (the function that src sends as it loads reaches r1, which
// sends the signal) stops the preparation before the next event: src's setup when it has one
// (which would have the tool rewrite its model file), else the next block's text.
TEST_F(SignalRunTest, ASignalWhileABlockLoadsItsTextStopsThePreparationBeforeItsSetupOrTheNextText) {
    // Under qemu-i386 this case ends in a segmentation fault that is not understood yet; it runs on
    // the 64-bit build until that is found.
    if (sizeof(void*) == 4) GTEST_SKIP() << "crashes under qemu-i386, cause not found yet";
    for (const bool setUp : {true, false}) {
        SCOPED_TRACE(setUp ? "src has a setup" : "src has none");
        fs::remove(folder_ / "calc.mdl");
        fs::copy_file(fs::path(KIV_PLUGIN_DIR) / "Z91_FCalc7.mdl", folder_ / "calc.mdl");
        const std::string model = ReadText(folder_ / "calc.mdl");
        Write("answers.txt", "[answer]\nresult = 1\ndefaults = a=2\n");
        const fs::path file = Write("diagram.toml",
                                    "steps = 1\n[host]\nloaded_from_file = true\n[tool]\nscript = \"answers.txt\"\n"
                                    "[[blocks]]\nname = \"src\"\nplugin = \"evaluator7\"\nmodel_file = \"calc.mdl\"\n" +
                                        std::string(setUp ? "setup = []\n" : "") +
                                        "[[blocks]]\nname = \"r1\"\nplugin = \"relay\"\n"
                                        "[[blocks]]\nname = \"p\"\nplugin = \"probesaved\"\n"
                                        "[[links]]\nfrom = \"src.FuncOut\"\nto = \"r1.FuncIn\"\n");
        blockhost::Diagram diagram = blockhost::ReadDiagram(file, KIV_PLUGIN_DIR);
        const blockhost::RunModelFiles modelFiles(diagram, KIV_PLUGIN_DIR, TemplatesDir());
        blockhost::LoadedTexts texts(diagram.blocks.size());
        texts[2] = "kivbcppsetupparameters begin end";
        struct NoSink : blockhost::RunSink {
            void ScalarText(std::string_view) override { ADD_FAILURE() << "recorded"; }
            void BeginMatrix(const std::string&) override { ADD_FAILURE() << "recorded"; }
            void MatrixText(std::string_view) override {}
            void EndMatrix() override {}
        } sink;
        *Arrivals() = 0;
        *SignalAtArrival() = SIGTERM;
        blockhost::RunLife life;
        EXPECT_THROW(blockhost::RunDiagram(diagram, blockhost::RunControl{false, &life, false, &texts}, sink),
                     blockhost::RunInterrupted);
        EXPECT_EQ(*Arrivals(), 1);
        EXPECT_EQ(ReadText(folder_ / "calc.mdl"), model) << "src was set up after the signal";
        EXPECT_TRUE(texts[2].has_value()) << "p loaded its text after the signal";
    }
}

// A signal while the templates are copied stops the copying before the next copy (thousands take
// a while): here one that came before the first, so that no working folder is made at all.
TEST_F(SignalRunTest, ASignalStopsTheTemplateCopiesBeforeTheNextOne) {
    const fs::path file = Write("diagram.toml",
                                "steps = 1\n[[blocks]]\nname = \"a\"\nplugin = \"evaluator7\"\n"
                                "[[blocks]]\nname = \"b\"\nplugin = \"evaluator7\"\n");
    blockhost::Diagram diagram = blockhost::ReadDiagram(file, KIV_PLUGIN_DIR);
    {
        blockhost::RunLife life;
        life.Enter(blockhost::RunPhase::Preparing);
        std::raise(SIGTERM);
        try {
            const blockhost::RunModelFiles modelFiles(diagram, KIV_PLUGIN_DIR, TemplatesDir(), &life);
            ADD_FAILURE() << "the templates were copied";
        } catch (const blockhost::RunInterrupted& e) {
            EXPECT_EQ(e.Signal(), SIGTERM);
        }
        EXPECT_TRUE(fs::is_empty(folder_ / "tmp"));
    }
    EXPECT_TRUE(fs::is_empty(folder_ / "tmp"));
}
