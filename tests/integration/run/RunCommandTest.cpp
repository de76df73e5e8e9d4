// `blockhost run` end to end, in process: diagrams in a scratch folder, the probe plug-ins of the
// build, and what the command answers, prints and leaves on disk.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "abi/HostMeanings.h"
#include "abi/HostServices.h"
#include "blockhost/CheckCommand.h"
#include "blockhost/Diagram.h"
#include "blockhost/DiagramRunner.h"
#include "blockhost/MessageSink.h"
#include "blockhost/RunCommand.h"
#include "blockhost/RunLife.h"
#include "host/CallLog.h"
#include "host/Host.h"
#include "host/ServicesModels.h"
#include "tests/HostFixture.h"
#include "tests/ScratchFolder.h"
#include "tests/plugins/ProbeState.h"

namespace {

namespace fs = std::filesystem;

class RunCommandTest : public HostScratchTest {
protected:
    void SetUp() override {
        HostScratchTest::SetUp();
        fs::create_directory(folder_ / "out");
    }

    // Runs the diagram text (written as diagram.toml); the scalar CSV goes to out/run.csv when
    // `toFile`, matrices to out/.
    int Run(const std::string& diagram, bool toFile = true, bool everyStep = false, fs::path plugins = KIV_PLUGIN_DIR) {
        blockhost::RunOptions options;
        options.diagram = Write("diagram.toml", diagram);
        if (toFile) options.output = folder_ / "out" / "run.csv";
        options.matrixDir = folder_ / "out";
        options.pluginsDir = std::move(plugins);
        options.everyStep = everyStep;
        out_.str("");
        err_.str("");
        return blockhost::RunDiagramCommand(options, out_, err_);
    }

    std::vector<std::string> Outputs() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_ / "out")) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::ostringstream out_;
    std::ostringstream err_;
};

constexpr char TwoProbes[] = R"(steps = 3
[[blocks]]
name = "a"
plugin = "probenewer"
[[blocks]]
name = "b"
plugin = "probeolder"
)";

TEST_F(RunCommandTest, DiagramErrorsNameFileAndLineAndRunNothing) {
    struct Case {
        std::string diagram;  // appended to TwoProbes unless it starts with '!'
        std::string message;  // expected on stderr, after the file name
        std::string csv{};    // in.csv, when the case has one
    };
    const Case cases[] = {
        {"!steps = \n", ":1: "},
        {"![[blocks]]\nname = \"a\"\nplugin = \"probenewer\"\n", ":1: the diagram needs steps"},
        {"!steps = -1\n[[blocks]]\nname = \"a\"\nplugin = \"probenewer\"\n", ":1: steps must be a whole number"},
        {"!steps = 1\n", ":1: the diagram has no [[blocks]]"},
        {"!stpes = 1\n", ":1: unknown key \"stpes\" in the diagram"},
        {"[[blocks]]\nname = \"c\"\nplugin = \"nosuch\"\n", ":10: unknown plug-in nosuch"},
        {"[[blocks]]\nname = \"c\"\nplugin = \"../plugins/probenewer\"\n",
         ":10: plug-in name \"../plugins/probenewer\""},
        {"[[blocks]]\nname = \"a\"\nplugin = \"probenewer\"\n", ":9: a second block named a (the first is on line 2)"},
        {"[[blocks]]\nname = \"c/d\"\nplugin = \"probenewer\"\n", ":9: block name \"c/d\" may hold only"},
        {"[blocks.init]\nNumerater = 1\n", ":9: block b (probeolder) has no variable Numerater"},
        {"[blocks.init]\nStart = 256\n", ":9: b.Start: 256 is out of range for type S (0 to 255)"},
        {"[blocks.init]\nStart = 0.5\n", ":9: b.Start: a variable of type S takes an integer"},
        {"[blocks.init]\nTable = [[1.0, 2.0], [3.0]]\n", ":9: b.Table: every row needs 2 values"},
        {"[blocks.init]\nTable = 1.0\n", ":9: b.Table is a matrix"},
        {"[[links]]\nfrom = \"c.Quotient\"\nto = \"b.Numerator\"\n", ":9: no block named c"},
        {"[[links]]\nfrom = \"a.Quotent\"\nto = \"b.Numerator\"\n", ":9: block a (probenewer) has no variable Quotent"},
        {"[[links]]\nfrom = \"a.Table\"\nto = \"b.Numerator\"\n",
         ":10: cannot link a.Table (type MD) to b.Numerator (type D): the types differ"},
        {"[[links]]\nfrom = \"a.Quotient\"\nto = \"b.Quotient\"\n", ":10: b.Quotient is an output, not an input"},
        {"[[links]]\nfrom = \"a.Numerator\"\nto = \"b.Numerator\"\n", ":9: a.Numerator is an input, not an output"},
        {"[[blocks]]\nname = \"r\"\nplugin = \"recorderb\"\n[[links]]\nfrom = \"a.Quotient\"\nto = \"r.WarmUp\"\n",
         ":13: r.WarmUp is a state, not an input"},
        {"[[links]]\nfrom = \"a.Quotient\"\nto = \"b.Numerator\"\n[[links]]\nfrom = \"b.Quotient\"\nto = "
         "\"b.Numerator\"\n",
         ":13: b.Numerator already has a link (from a.Quotient, line 8)"},
        {"[[links]]\nfrom = \"a.Quotient\"\n", ":8: a link needs from"},
        {"[record]\nscalars = [\"a.Table\"]\n", ":9: a.Table is a matrix; record it among the matrices"},
        {"[record]\nmatrices = [\"a.Quotient\"]\n", ":9: a.Quotient is not a matrix"},
        {"[record]\nscalars = [\"a.Quotient\",\n  \"a.Quotient\"]\n", ":10: a.Quotient is recorded twice"},
        {"[language]\nname = \"../x\"\nfolder = \".\"\n", ":9: language name \"../x\" must be one plain folder name"},
        {"[language]\nname = \"a\\\\b\"\nfolder = \".\"\n", ":9: language name \"a\\b\""},
        {"[language]\nfolder = \".\"\n", ":8: [language] needs name"},
        {"[language]\nname = \"Test\"\nfolder = \"..\"\n", ":10: language folder \"..\" must be a folder inside"},
        {"[language]\nname = \"Test\"\nfolder = \"/tmp\"\n", ":10: language folder \"/tmp\" must be"},
        {"[language]\nname = \"Test\"\nfolder = \"missing\"\n", ":10: language folder \"missing\" must be"},
        {"[system]\nx = 1\n", ":9: system integer key \"x\" must be a whole number"},
        {"[system]\n2 = 1.5\n", ":9: system integer 2 must be a 32-bit whole number"},
        {"[system]\n2 = 2147483648\n", ":9: system integer 2 must be a 32-bit whole number"},
        {"[inputs]\nfile = \"../outside.csv\"\n", ":9: input series \"../outside.csv\" leaves the diagram's folder"},
        {"[inputs]\nfile = \"/etc/hostname\"\n", ":9: input series \"/etc/hostname\" is absolute"},
        {"[inputs]\nfile = \"missing.csv\"\n", ":9: input series \"missing.csv\": "},
        {"[inputs]\nfile = \"in.csv\"\n", "in.csv:1: the input series is empty", "\n"},
        {"[inputs]\nfile = \"in.csv\"\n", "in.csv:1: the first column of an input series must be \"step\"",
         "time,a.Numerator\n"},
        {"[inputs]\nfile = \"in.csv\"\n", "in.csv:1: block a (probenewer) has no variable Nominator",
         "step,a.Nominator\n"},
        {"[inputs]\nfile = \"in.csv\"\n", "in.csv:1: a.Quotient is not an input", "step,a.Quotient\n"},
        {"[inputs]\nfile = \"in.csv\"\n", "in.csv:1: a.Table is not an input", "step,a.Table\n"},
        {"[inputs]\nfile = \"in.csv\"\n", "in.csv:1: a.Numerator appears twice", "step,a.Numerator,a.Numerator\n"},
        {"[[links]]\nfrom = \"a.Quotient\"\nto = \"b.Numerator\"\n[inputs]\nfile = \"in.csv\"\n",
         "in.csv:1: b.Numerator already has a link", "step,b.Numerator\n"},
        {"[inputs]\nfile = \"in.csv\"\n", "in.csv:3: expected 2 values, found 3", "step,a.Numerator\n1,2\n2,3,4\n"},
        {"[inputs]\nfile = \"in.csv\"\n", "in.csv:2: a.Numerator: \"two\" is not a number",
         "step,a.Numerator\n1,two\n"},
        {"[inputs]\nfile = \"in.csv\"\n", "in.csv:2: a.Start: \"1.5\" is not an integer", "step,a.Start\n1,1.5\n"},
        {"[inputs]\nfile = \"in.csv\"\n", "in.csv:2: step \"4\" must be a whole number from 1 to 3",
         "step,a.Start\n4,1\n"},
        {"[inputs]\nfile = \"in.csv\"\n", "in.csv:2: step \"0\" must be", "step,a.Start\n0,1\n"},
        {"[inputs]\nfile = \"in.csv\"\n", "in.csv:4: step 2 does not follow step 2", "step,a.Start\n1,1\n2,0\n2,1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.diagram);
        fs::remove(folder_ / "in.csv");
        if (!c.csv.empty()) Write("in.csv", c.csv);
        const std::string diagram = c.diagram[0] == '!' ? c.diagram.substr(1) : std::string(TwoProbes) + c.diagram;
        EXPECT_EQ(Run(diagram), blockhost::RunRefused);
        const std::string shown = c.csv.empty() ? (folder_ / "diagram.toml").string() : (folder_ / "in.csv").string();
        EXPECT_EQ(err_.str().rfind(shown, 0), 0u) << err_.str();
        EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
        EXPECT_TRUE(Outputs().empty());
        EXPECT_EQ(out_.str(), "");
    }
}

TEST_F(RunCommandTest, InputSeriesMayNotLeaveTheFolderThroughASymbolicLink) {
    Write("elsewhere/in.csv", "step,a.Numerator\n1,2\n");
    fs::create_directory(folder_ / "diagram");
    fs::create_directory_symlink(folder_ / "elsewhere", folder_ / "diagram" / "link");
    blockhost::RunOptions options;
    options.diagram = Write("diagram/diagram.toml", std::string(TwoProbes) + "[inputs]\nfile = \"link/in.csv\"\n");
    options.pluginsDir = KIV_PLUGIN_DIR;
    EXPECT_EQ(blockhost::RunDiagramCommand(options, out_, err_), blockhost::RunRefused);
    EXPECT_NE(err_.str().find("diagram.toml:9: input series \"link/in.csv\" leads out of the diagram's folder"),
              std::string::npos)
        << err_.str();
}

TEST_F(RunCommandTest, RunsStepsInOrderWithInputsLinksAndRecords) {
    Write("in.csv", "step,a.Numerator,b.Start\n1,2,1\n\n3,-0.5,0\n");
    const std::string diagram = std::string(TwoProbes) +
                                "[blocks.init]\nTable = [[1, 2.5], [3e300, -0.0]]\n"
                                "[[links]]\nfrom = \"a.Quotient\"\nto = \"b.Numerator\"\n"
                                "[inputs]\nfile = \"in.csv\"\n"
                                "[record]\nscalars = [\"a.Numerator\", \"b.Start\", \"b.Numerator\", \"a.Quotient\"]\n"
                                "matrices = [\"a.Table\", \"b.Table\"]\n";
    ASSERT_EQ(Run(diagram, false), blockhost::RunSucceeded) << err_.str();
    // Step 2 has no row and keeps step 1's values; b sees a's quotient one step late.
    EXPECT_EQ(out_.str(),
              "step,a.Numerator,b.Start,b.Numerator,a.Quotient\n"
              "1,2,1,0,inf\n"
              "2,2,1,inf,inf\n"
              "3,-0.5,0,inf,-inf\n");
    EXPECT_EQ(Outputs(), (std::vector<std::string>{"a.Table.csv", "b.Table.csv"}));
    EXPECT_EQ(ReadText(folder_ / "out" / "a.Table.csv"), "-0.5\n");
    EXPECT_EQ(ReadText(folder_ / "out" / "b.Table.csv"), "inf\n");
    EXPECT_EQ(err_.str(), "");
}

TEST_F(RunCommandTest, InitialAndCarriedMatricesAndEveryStepFiles) {
    // The column mean only reads its X, so X shows what the host put there: an initial matrix,
    // or what a link carried.
    const std::string diagram = R"(steps = 2
[[blocks]]
name = "p"
plugin = "probenewer"
[blocks.init]
Numerator = 4
[[blocks]]
name = "fixed"
plugin = "columnmeana"
[blocks.init]
X = [[1, 2.5], [3e300, -0.0]]
[[blocks]]
name = "carried"
plugin = "columnmeana"
[blocks.init]
X = [[9.0]]
[[blocks]]
name = "empty"
plugin = "columnmeana"
[blocks.init]
X = []
[[blocks]]
name = "none"
plugin = "columnmeana"
[[links]]
from = "p.Table"
to = "carried.X"
[record]
matrices = ["fixed.X", "carried.X", "empty.X", "none.X"]
)";
    ASSERT_EQ(Run(diagram, true, true), blockhost::RunSucceeded) << err_.str();
    EXPECT_EQ(ReadText(folder_ / "out" / "run.csv"), "step\n1\n2\n");
    EXPECT_EQ(ReadText(folder_ / "out" / "fixed.X.csv"), "1,2.5\n3e+300,-0\n");
    // Step 1 carries p's table before p has made one: no data.
    EXPECT_EQ(ReadText(folder_ / "out" / "carried.X.step1.csv"), "");
    EXPECT_EQ(ReadText(folder_ / "out" / "carried.X.step2.csv"), "4\n");
    EXPECT_EQ(ReadText(folder_ / "out" / "carried.X.csv"), "4\n");
    // An empty matrix keeps its shape; no data is no text.
    EXPECT_EQ(ReadText(folder_ / "out" / "empty.X.csv"), "# 0x0\n");
    EXPECT_EQ(ReadText(folder_ / "out" / "none.X.csv"), "");
    EXPECT_EQ(Outputs().size(), 1u + 4u * 3u);
}

// A run's step files never read as one series with an earlier run's: those of a longer run go
// when the shorter one commits; what is not a step file of a recorded matrix stays.
TEST_F(RunCommandTest, StepFilesOfAnEarlierLongerRunDoNotOutliveTheNextRun) {
    const std::string diagram = std::string(TwoProbes) + "[record]\nmatrices = [\"a.Table\"]\n";
    ASSERT_EQ(Run("steps = 5" + diagram.substr(std::string_view("steps = 3").size()), true, true), 0) << err_.str();
    EXPECT_EQ(Outputs().size(), 2u + 5u);
    Write("out/b.Table.step9.csv", "not recorded by the next run\n");
    Write("out/a.Table.step07.csv", "no step file's name\n");
    ASSERT_EQ(Run(diagram, true, true), 0) << err_.str();
    EXPECT_EQ(Outputs(),
              (std::vector<std::string>{"a.Table.csv", "a.Table.step07.csv", "a.Table.step1.csv", "a.Table.step2.csv",
                                        "a.Table.step3.csv", "b.Table.step9.csv", "run.csv"}));
}

TEST_F(RunCommandTest, RefusedPluginsStopTheRunBeforeAnyStep) {
    // A copy of a probe beside a description it does not accept: an extra variable.
    const fs::path plugins = folder_ / "plugins";
    fs::create_directory(plugins);
    fs::copy_file(fs::path(KIV_PLUGIN_DIR) / "probenewer.so", plugins / "mismatch.so");
    std::string description = ReadText(fs::path(KIV_PLUGIN_DIR) / "probenewer.block.toml");
    description += "\n[[variables]]\nname = \"Extra\"\ntype = \"I\"\n";
    Write("plugins/mismatch.block.toml", description);
    fs::copy_file(fs::path(KIV_PLUGIN_DIR) / "probenewer.so", plugins / "probenewer.so");
    fs::copy_file(fs::path(KIV_PLUGIN_DIR) / "probenewer.block.toml", plugins / "probenewer.block.toml");

    const std::string diagram =
        "steps = 1\n[[blocks]]\nname = \"ok\"\nplugin = \"probenewer\"\n[[blocks]]\nname = \"bad\"\nplugin = "
        "\"mismatch\"\n[record]\nmatrices = [\"ok.Table\"]\n";
    EXPECT_EQ(Run(diagram, true, false, plugins), blockhost::RunRefused);
    EXPECT_NE(err_.str().find("diagram.toml:5: plug-in mismatch does not accept the variables {SSDDMDI}"),
              std::string::npos)
        << err_.str();
    EXPECT_TRUE(Outputs().empty());
    EXPECT_EQ(host::Host::Instance().FindBlock("ok"), nullptr);
}

TEST_F(RunCommandTest, AMatrixTheHostCannotCarryFailsTheRunAndWritesNothing) {
    const std::string diagram = R"(steps = 2
[[blocks]]
name = "p"
plugin = "probenewer"
[[blocks]]
name = "m"
plugin = "columnmeana"
[[links]]
from = "p.Table"
to = "m.X"
[record]
scalars = ["p.Quotient"]
matrices = ["m.X"]
)";
    // Step 1 copies "no data" (no allocation) and p makes its table (the first allocation);
    // the copy in step 2 is the second.
    host::Host::Instance().FailMatrixAllocation(2);
    EXPECT_EQ(Run(diagram), blockhost::RunFailed);
    host::Host::Instance().FailMatrixAllocation(0);
    EXPECT_NE(err_.str().find("step 2: the host could not copy the matrix into m.X"), std::string::npos) << err_.str();
    EXPECT_TRUE(Outputs().empty());
}

// A stream whose last write fails only when it is flushed, as a buffered standard output's does.
class FailingFlushBuffer : public std::stringbuf {
protected:
    int sync() override { return -1; }
};

TEST_F(RunCommandTest, AnOutputThatCannotBeWrittenFailsTheRun) {
    blockhost::RunOptions options;
    options.diagram = Write("diagram.toml", std::string(TwoProbes) + "[record]\nmatrices = [\"a.Table\"]\n");
    options.pluginsDir = KIV_PLUGIN_DIR;
    options.matrixDir = folder_ / "out";
    FailingFlushBuffer failingFlush;
    std::ostream flushFails(&failingFlush);
    out_.setstate(std::ios::badbit);  // as a full disk or a closed pipe leaves standard output
    for (std::ostream* out : {static_cast<std::ostream*>(&out_), &flushFails}) {
        SCOPED_TRACE(out == &out_ ? "every write fails" : "the flush at the end fails");
        err_.str("");
        EXPECT_EQ(blockhost::RunDiagramCommand(options, *out, err_), blockhost::RunFailed);
        EXPECT_NE(err_.str().find("cannot write the output to standard output"), std::string::npos) << err_.str();
        EXPECT_TRUE(Outputs().empty());
    }
}

// A stream that sends the process SIGTERM when it is flushed: the run flushes standard output as
// it begins to put its output files in place.
class SignalOnFlushBuffer : public std::stringbuf {
protected:
    int sync() override {
        std::raise(SIGTERM);
        return 0;
    }
};

// A signal that comes as the outputs are put in place, before half of them are, puts every one
// back (a file it replaced, none where there was none) and the run answers 128+N.
TEST_F(RunCommandTest, ASignalAsTheOutputsArePutInPlacePutsThemAllBack) {
    Write("out/a.Table.csv", "old\n");
    blockhost::RunOptions options;
    options.diagram = Write("diagram.toml", std::string(TwoProbes) +
                                                "[record]\nscalars = [\"a.Quotient\"]\nmatrices = [\"a.Table\", "
                                                "\"b.Table\"]\n");
    options.matrixDir = folder_ / "out";
    options.pluginsDir = KIV_PLUGIN_DIR;
    SignalOnFlushBuffer signalling;
    std::ostream out(&signalling);
    EXPECT_EQ(blockhost::RunDiagramCommand(options, out, err_), 128 + SIGTERM) << err_.str();
    EXPECT_NE(err_.str().find("interrupted by signal " + std::to_string(SIGTERM)), std::string::npos) << err_.str();
    EXPECT_EQ(Outputs(), std::vector<std::string>{"a.Table.csv"});
    EXPECT_EQ(ReadText(folder_ / "out" / "a.Table.csv"), "old\n");
}

TEST_F(RunCommandTest, MissingOutputFoldersAreRefusedBeforeTheRun) {
    blockhost::RunOptions options;
    options.diagram = Write("diagram.toml", TwoProbes);
    options.pluginsDir = KIV_PLUGIN_DIR;
    options.matrixDir = folder_ / "nowhere";
    EXPECT_EQ(blockhost::RunDiagramCommand(options, out_, err_), blockhost::RunRefused);
    options.matrixDir.clear();
    options.output = folder_ / "nowhere" / "run.csv";
    EXPECT_EQ(blockhost::RunDiagramCommand(options, out_, err_), blockhost::RunRefused);
    EXPECT_NE(err_.str().find("nowhere"), std::string::npos);
}

TEST_F(RunCommandTest, TheScalarCsvMayNotShareAFileWithARecordedMatrix) {
    struct Case {
        const char* output;
        bool everyStep;
        bool refused;
    };
    const Case cases[] = {
        {"a.Table.csv", false, true},         // the file of the matrix at the end
        {"a.Table.step3.csv", true, true},    // the file of the matrix after step 3
        {"a.Table.step3.csv", false, false},  // no step files without --every-step
        {"a.Table.step4.csv", true, false},   // the diagram has three steps
        {"a.Table.step03.csv", true, false},  // no step file is named so
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        fs::remove_all(folder_ / "out");
        fs::create_directory(folder_ / "out");
        blockhost::RunOptions options;
        options.diagram = Write("diagram.toml", std::string(TwoProbes) + "[record]\nmatrices = [\"a.Table\"]\n");
        options.pluginsDir = KIV_PLUGIN_DIR;
        options.output = folder_ / "out" / c.output;
        options.matrixDir = folder_ / "out" / "." / "";  // the same folder, written another way
        options.everyStep = c.everyStep;
        err_.str("");
        if (!c.refused) {
            EXPECT_EQ(blockhost::RunDiagramCommand(options, out_, err_), blockhost::RunSucceeded) << err_.str();
            EXPECT_EQ(ReadText(options.output).rfind("step\n1\n", 0), 0u);
            continue;
        }
        EXPECT_EQ(blockhost::RunDiagramCommand(options, out_, err_), blockhost::RunRefused);
        EXPECT_NE(err_.str().find(std::string(c.output) + " is also the file of the recorded matrix a.Table"),
                  std::string::npos)
            << err_.str();
        EXPECT_TRUE(Outputs().empty());
    }
}

// Folders and files that cannot even be examined (here: a loop of symbolic links, as a folder
// without search permission would be for a user) are reported like missing ones, not a crash.
TEST_F(RunCommandTest, PathsThatCannotBeExaminedAreRefused) {
    fs::create_symlink("loop", folder_ / "loop");
    const fs::path diagram = Write("diagram.toml", TwoProbes);
    const fs::path loop = folder_ / "loop";
    const auto options = [](fs::path file, fs::path output, fs::path matrixDir, fs::path plugins) {
        return blockhost::RunOptions{
            std::move(file), std::move(output), std::move(matrixDir), std::move(plugins), false, {}, {}, {}};
    };
    struct Case {
        const char* name;
        blockhost::RunOptions options;
        std::string message;
    };
    const Case cases[] = {
        {"matrix folder", options(diagram, {}, loop, KIV_PLUGIN_DIR),
         "blockhost: the matrix folder " + loop.string() + " cannot be used: "},
        {"output folder", options(diagram, loop / "run.csv", {}, KIV_PLUGIN_DIR),
         "blockhost: the folder of " + (loop / "run.csv").string() + " cannot be used: "},
        {"diagram", options(loop / "d.toml", {}, folder_ / "out", KIV_PLUGIN_DIR),
         (loop / "d.toml").string() + ": cannot read the file: "},
        {"plug-ins", options(diagram, {}, folder_ / "out", loop),
         diagram.string() + ":4: unknown plug-in probenewer: no " + (loop / "probenewer.so").string() + " ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        err_.str("");
        EXPECT_EQ(blockhost::RunDiagramCommand(c.options, out_, err_), blockhost::RunRefused);
        EXPECT_EQ(err_.str().rfind(c.message, 0), 0u) << err_.str();
        EXPECT_TRUE(Outputs().empty());
    }
}

// A path shows in a message as a diagram's values do: an escape sequence, a line feed or a byte
// that is not UTF-8 in a name from the command line reaches the terminal as \xNN, the path whole.
TEST_F(RunCommandTest, PathsInMessagesShowControlAndForeignBytesEscaped) {
    const std::string odd = "odd\x1b[2J\nname\xff";
    const fs::path shown = folder_ / "odd\\x1B[2J\\x0Aname\\xFF";
    fs::create_directory(folder_ / "out" / odd);
    const fs::path diagram = Write("diagram.toml", TwoProbes);
    struct Case {
        const char* name;
        blockhost::RunOptions options;
        std::string message;
    };
    const auto options = [&](fs::path output, fs::path matrixDir, fs::path plugins, fs::path saveTexts) {
        return blockhost::RunOptions{
            diagram, std::move(output), std::move(matrixDir), std::move(plugins), false, {}, std::move(saveTexts), {}};
    };
    const fs::path out = folder_ / "out";
    const Case cases[] = {
        {"-o", options(folder_ / odd / "run.csv", out, KIV_PLUGIN_DIR, {}),
         "blockhost: the folder of " + (shown / "run.csv").string() + " does not exist\n"},
        {"-o at a folder", options(out / odd, out, KIV_PLUGIN_DIR, {}),
         "blockhost: " + (out / shown.filename()).string() + ": is a folder, not a regular file\n"},
        {"--matrix-dir", options({}, folder_ / odd, KIV_PLUGIN_DIR, {}),
         "blockhost: the matrix folder " + shown.string() + " does not exist\n"},
        {"--save-texts", options({}, out, KIV_PLUGIN_DIR, folder_ / odd / "texts"),
         "blockhost: " + (shown / "texts").string() + ": cannot create output files in its folder: "},
        {"--plugins", options({}, out, folder_ / odd, {}),
         diagram.string() + ":4: unknown plug-in probenewer: no " + (shown / "probenewer.so").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        err_.str("");
        EXPECT_EQ(blockhost::RunDiagramCommand(c.options, out_, err_), blockhost::RunRefused);
        const std::string err = err_.str();
        EXPECT_EQ(err.rfind(c.message, 0), 0u) << err;
        EXPECT_EQ(err.find_first_of("\x1b\xff"), std::string::npos) << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    }
}

// Each of these would only fail when the files are renamed at the end; the diagram never ends, so
// a refusal that came after the first step would never come.
TEST_F(RunCommandTest, OutputsThatMayNotBeWrittenAreRefusedBeforeTheFirstStep) {
    const fs::path plugins = folder_ / "plugins";
    fs::create_directory(plugins);
    for (const char* file : {"probenewer.so", "probenewer.block.toml"})
        fs::copy_file(fs::path(KIV_PLUGIN_DIR) / file, plugins / file);
    const fs::path out = folder_ / "out";
    // A block name that leaves room for NAME.Table.csv but not for NAME.Table.step2000000000.csv.
    const std::string longBlock(240, 'b');
    struct Case {
        const char* name;
        std::string output;  // in out/, or a file of the scratch folder when it starts with '/'
        bool everyStep = false;
        std::function<void()> prepare;
        std::string message{};
        std::string block = "a";
    };
    const Case cases[] = {
        {"the diagram", "/diagram.toml", false, {}, "diagram.toml is both the scalar output (-o) and the diagram"},
        {"the input series", "/in.csv", false, {}, "in.csv is both the scalar output (-o) and the input series"},
        {"a plug-in",
         "/plugins/probenewer.so",
         false,
         {},
         "probenewer.so is both the scalar output (-o) and the library of plug-in probenewer"},
        {"a block description",
         "/plugins/probenewer.block.toml",
         false,
         {},
         "probenewer.block.toml is both the scalar output (-o) and the block description of plug-in probenewer"},
        {"a symbolic link", "run.csv", false, [&] { fs::create_symlink(folder_ / "in.csv", out / "run.csv"); },
         "run.csv: is a symbolic link, not a regular file"},
        {"a folder at a matrix's name", "run.csv", false, [&] { fs::create_directory(out / "a.Table.csv"); },
         "a.Table.csv: is a folder, not a regular file"},
        {"a link at a step file's name", "run.csv", true,
         [&] { fs::create_symlink(folder_ / "in.csv", out / "a.Table.step17.csv"); },
         "a.Table.step17.csv: is a symbolic link, not a regular file"},
        {"a name too long", std::string(252, 'r') + ".csv", false, {}, "File name too long"},
        {"a step file's name too long",
         "run.csv",
         true,
         {},
         ".step2000000000.csv: cannot be written: File name too long",
         longBlock},
        {"an unwritable folder", "run.csv", false, [&] { fs::permissions(out, fs::perms::owner_exec); },
         "run.csv: cannot create output files in its folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "an unwritable folder" && ::geteuid() == 0) continue;  // root writes anyway
        fs::permissions(out, fs::perms::owner_all);
        fs::remove_all(out);
        fs::create_directory(out);
        const fs::path diagram = Write("diagram.toml", "steps = 2000000000\n[[blocks]]\nname = \"" + c.block +
                                                           "\"\nplugin = \"probenewer\"\n[inputs]\nfile = \"in.csv\"\n"
                                                           "[record]\nmatrices = [\"" +
                                                           c.block + ".Table\"]\n");
        Write("in.csv", "step," + c.block + ".Numerator\n1,2\n");
        if (c.prepare) c.prepare();
        const auto before = Outputs();
        const fs::path output = c.output[0] == '/' ? folder_ / c.output.substr(1) : out / c.output;
        blockhost::RunOptions options{diagram, output, out, plugins, c.everyStep, {}, {}, {}};
        err_.str("");
        EXPECT_EQ(blockhost::RunDiagramCommand(options, out_, err_), blockhost::RunRefused);
        EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
        fs::permissions(out, fs::perms::owner_all);
        EXPECT_EQ(Outputs(), before);
        EXPECT_EQ(ReadText(folder_ / "in.csv"), "step," + c.block + ".Numerator\n1,2\n");
    }
}

// A rebuild asked for on every step is reported once, with its count, however long the run.
TEST_F(RunCommandTest, ACommandAskedForOnEveryStepIsReportedOnceWithItsCount) {
    *host::Host::Instance().RegisterGlobalInt(QueueCommandName) = 1;
    const int status = Run("steps = 500\n[[blocks]]\nname = \"c\"\nplugin = \"probecalc\"\n");
    *host::Host::Instance().RegisterGlobalInt(QueueCommandName) = 0;
    ASSERT_EQ(status, blockhost::RunSucceeded) << err_.str();
    const std::string reported = err_.str();
    const std::string line = "host command 9 (flag 1) for $KIV$\\probe.mdl, 500 times\n";
    EXPECT_TRUE(reported.ends_with(line))
        << reported.substr(reported.size() - std::min<std::size_t>(200, reported.size()));
    EXPECT_EQ(reported.find("host command"), reported.size() - line.size());
}

// The runner's own matrix writes (initial values, links) are not the plug-ins' requests.
TEST_F(RunCommandTest, TheDiagramsLanguageAndSystemIntegersHoldForTheRunOnly) {
    fs::create_directories(folder_ / "lang" / "Test");
    *host::Host::Instance().RegisterGlobalInt(QueueCommandName) = 1;
    const int status =
        Run("steps = 1\n[[blocks]]\nname = \"c\"\nplugin = \"probecalc\"\n"
            "[language]\nname = \"Test\"\nfolder = \"lang\"\n"
            "[system]\n2 = 11\n-3 = 1\n");
    *host::Host::Instance().RegisterGlobalInt(QueueCommandName) = 0;
    ASSERT_EQ(status, blockhost::RunSucceeded) << err_.str();
    // The rebuild the block asked for is carried out (recorded) after its event, never run; the
    // hint it set is shown as it comes, as its message is.
    EXPECT_EQ(err_.str(),
              "hint from c: probe hint\n"
              "message from c: language Test, system 2 = 11\n"
              "host command 9 (flag 1) for $KIV$\\probe.mdl\n");
    EXPECT_STREQ(kivGetUICurrentMod("Language", 0), "");
    EXPECT_EQ(host::Host::Instance().SystemInt(SYSTEM_INT_STATE), 0);
    EXPECT_TRUE(host::ExecutedCommands().empty());
}

// A language file can hold any byte: what a plug-in shows must not clear the terminal, set its
// title or break the one line per message.
TEST_F(RunCommandTest, TextsThatPlugInsShowReachStandardErrorWithControlBytesEscaped) {
    std::ostringstream err;
    {
        const blockhost::MessageSink sink(err);
        kivMessageBox("clear\x1B[2J title\x1B]0;x\x07 line\nnext \xCF\x7F", "caption\x08", MESSAGE_BOX_ERROR);
    }
    EXPECT_EQ(err.str(), "message: caption\\x08: clear\\x1B[2J title\\x1B]0;x\\x07 line\\x0Anext \xD0\x9F\\x7F\n");
    host::Host::Instance().ClearRecords();
}

TEST_F(RunCommandTest, TheCallLogShowsOnlyWhatPlugInsAsked) {
    const fs::path file = Write("diagram.toml", R"(steps = 2
[[blocks]]
name = "p"
plugin = "probenewer"
[[blocks]]
name = "m"
plugin = "columnmeana"
[blocks.init]
X = [[1.0, 2.0]]
[[links]]
from = "p.Table"
to = "m.X"
)");
    const blockhost::Diagram diagram = blockhost::ReadDiagram(file, KIV_PLUGIN_DIR);
    host::CallLog& log = host::CallLog::Instance();
    log.SetEnabled(true);
    log.Clear();
    // Where m.X lay during m's events: m is the last block of each step, so its area does not move
    // again before the step ends.
    std::set<std::string> carried;
    {
        blockhost::RunPlan plan(diagram);
        const auto noteCarried = [&carried] {
            carried.insert(
                host::FormatArg(static_cast<const void*>(host::Host::Instance().FindBlock("m")->VariableAddress("X"))));
        };
        noteCarried();
        plan.Step(1);
        noteCarried();
        plan.Step(2);
        noteCarried();
    }
    EXPECT_EQ(log.Count("kivCopyVarArray"), 0u);
    for (const host::ServiceCall& call : log.Calls())
        if (call.name == "kivResizeVarArray") {
            EXPECT_EQ(carried.count(call.args[0]), 0u) << call.args[0];
        }
    EXPECT_TRUE(log.Enabled());
    log.Clear();
}

// A stream that sends the process SIGTERM whenever it is written to, and keeps what it was given.
class SignallingBuffer : public std::stringbuf {
protected:
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        std::raise(SIGTERM);
        return std::stringbuf::xsputn(text, count);
    }
    int_type overflow(int_type c) override {
        std::raise(SIGTERM);
        return std::stringbuf::overflow(c);
    }
};

volatile std::sig_atomic_t signalsAfterTheRun = 0;
extern "C" void CountSignalAfterTheRun(int) {
    signalsAfterTheRun = signalsAfterTheRun + 1;
}

// A signal that comes while the run says why it stopped (as GNU timeout's second one may) is
// still the run's: it cannot end the process before the message is out.
TEST_F(RunCommandTest, AnInterruptedRunSaysSoWhateverSignalsFollow) {
    signalsAfterTheRun = 0;
    const auto previous = std::signal(SIGTERM, CountSignalAfterTheRun);
    blockhost::RunOptions options;
    options.diagram = Write("diagram.toml", std::string(TwoProbes) + "[record]\nscalars = [\"a.Quotient\"]\n");
    options.matrixDir = folder_ / "out";
    options.pluginsDir = KIV_PLUGIN_DIR;
    SignallingBuffer outBuffer;
    SignallingBuffer errBuffer;
    std::ostream out(&outBuffer);
    std::ostream err(&errBuffer);
    EXPECT_EQ(blockhost::RunDiagramCommand(options, out, err), 128 + SIGTERM);
    std::signal(SIGTERM, previous);
    EXPECT_EQ(signalsAfterTheRun, 0);
    EXPECT_NE(errBuffer.str().find("interrupted by signal " + std::to_string(SIGTERM)), std::string::npos)
        << errBuffer.str();
}

TEST_F(RunCommandTest, ARunAskedToStopEndsBeforeTheNextStepAndRemovesItsBlocks) {
    const fs::path file = Write("diagram.toml", TwoProbes);
    const blockhost::Diagram diagram = blockhost::ReadDiagram(file, KIV_PLUGIN_DIR);
    blockhost::RunLife life;
    std::raise(SIGTERM);
    struct NoSink : blockhost::RunSink {
        void ScalarText(std::string_view) override { ADD_FAILURE() << "recorded"; }
        void BeginMatrix(const std::string&) override { ADD_FAILURE() << "recorded"; }
        void MatrixText(std::string_view) override {}
        void EndMatrix() override {}
    } sink;
    try {
        blockhost::RunDiagram(diagram, blockhost::RunControl{false, &life, false}, sink);
        ADD_FAILURE() << "ran";
    } catch (const blockhost::RunInterrupted& e) {
        EXPECT_EQ(e.Signal(), SIGTERM);
    }
    EXPECT_EQ(host::Host::Instance().FindBlock("a"), nullptr);
}

}  // namespace

// A large matrix takes a while to write: a signal is heard before its next piece, not after the
// whole file.
TEST_F(RunCommandTest, ASignalWhileALargeMatrixIsWrittenEndsTheRunBeforeItsNextPiece) {
    std::string row;
    for (int i = 0; i < 40000; ++i) row += (i == 0 ? "" : ",") + std::to_string(i) + ".5";
    const fs::path file = Write("diagram.toml",
                                "steps = 1\n[[blocks]]\nname = \"m\"\nplugin = \"columnmeana\"\n"
                                "[blocks.init]\nX = [[" +
                                    row + "]]\n[record]\nmatrices = [\"m.X\"]\n");
    const blockhost::Diagram diagram = blockhost::ReadDiagram(file, KIV_PLUGIN_DIR);
    struct SignallingSink : blockhost::RunSink {
        void ScalarText(std::string_view) override {}
        void BeginMatrix(const std::string&) override {}
        void MatrixText(std::string_view) override {
            ++pieces;
            std::raise(SIGTERM);
        }
        void EndMatrix() override {}
        int pieces = 0;
    } sink;
    blockhost::RunLife life;
    try {
        blockhost::RunDiagram(diagram, blockhost::RunControl{false, &life, false}, sink);
        ADD_FAILURE() << "the run wrote the whole matrix (" << sink.pieces << " pieces)";
    } catch (const blockhost::RunInterrupted& e) {
        EXPECT_EQ(e.Signal(), SIGTERM);
    }
    EXPECT_EQ(sink.pieces, 1);
    EXPECT_EQ(host::Host::Instance().FindBlock("m"), nullptr);
}

// A stream that asks the host to stop the calculation when it is written to: the run's first write
// is the header of the scalars, once the blocks are prepared and before the first step.
class StopOnWriteBuffer : public std::stringbuf {
protected:
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        kivStopCalc();
        return std::stringbuf::xsputn(text, count);
    }
};

// A request to stop the calculation made before the first step (here from outside any block's
// event) ends the run there: no step runs, the outputs are put in place and the message says so.
TEST_F(RunCommandTest, AStopRequestedBeforeTheFirstStepEndsTheRunBeforeIt) {
    blockhost::RunOptions options;
    options.diagram = Write(
        "diagram.toml", std::string(TwoProbes) + "[record]\nscalars = [\"a.Quotient\"]\nmatrices = [\"a.Table\"]\n");
    options.matrixDir = folder_ / "out";
    options.pluginsDir = KIV_PLUGIN_DIR;
    StopOnWriteBuffer stopping;
    std::ostream out(&stopping);
    EXPECT_EQ(blockhost::RunDiagramCommand(options, out, err_), blockhost::RunStopped) << err_.str();
    EXPECT_EQ(stopping.str(), "step,a.Quotient\n");
    EXPECT_EQ(err_.str(),
              "blockhost: a plug-in asked to stop the calculation before the first step; the run ends there\n");
    EXPECT_EQ(Outputs(), std::vector<std::string>{"a.Table.csv"});
}

// The blocks' texts are asked for (an event to each block) after the last matrix file is written:
// a signal that comes as that file ends stops the run before the blocks are asked.
TEST_F(RunCommandTest, ASignalAsTheLastMatrixFileEndsStopsTheRunBeforeTheTextsAreSaved) {
    const fs::path file = Write("diagram.toml", std::string(TwoProbes) + "[record]\nmatrices = [\"a.Table\"]\n");
    const blockhost::Diagram diagram = blockhost::ReadDiagram(file, KIV_PLUGIN_DIR);
    struct SignallingSink : blockhost::RunSink {
        void ScalarText(std::string_view) override {}
        void BeginMatrix(const std::string&) override {}
        void MatrixText(std::string_view) override {}
        void EndMatrix() override { std::raise(SIGTERM); }
        void SavedTextsFile(std::string_view) override { ADD_FAILURE() << "the texts were saved"; }
    } sink;
    blockhost::RunLife life;
    try {
        blockhost::RunDiagram(diagram, blockhost::RunControl{false, &life, true}, sink);
        ADD_FAILURE() << "the run went on";
    } catch (const blockhost::RunInterrupted& e) {
        EXPECT_EQ(e.Signal(), SIGTERM);
    }
}

// `blockhost check` names a plug-in by its library's file name, shown as every path in a message:
// UTF-8 as it is, other bytes as \xNN.
TEST_F(RunCommandTest, CheckShowsAPlugInsNameAsEveryPathIsShown) {
    const std::string name = "probe\xC3\xA9\xFF";
    fs::copy_file(fs::path(KIV_PLUGIN_DIR) / "probenewer.so", folder_ / (name + ".so"));
    fs::copy_file(fs::path(KIV_PLUGIN_DIR) / "probenewer.block.toml", folder_ / (name + ".block.toml"));
    std::ostringstream out;
    std::ostringstream err;
    blockhost::RunCheck({folder_ / (name + ".so")}, out, err);
    EXPECT_TRUE(out.str().starts_with("probe\xC3\xA9\\xFF: loaded ")) << out.str() << err.str();
}
