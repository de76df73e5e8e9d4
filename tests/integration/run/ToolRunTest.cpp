// `blockhost run` with blocks that have the auxiliary tool write their model files: a model file
// the diagram gives, a fresh copy of the template for a block without one, and the tool's script.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "blockhost/RunCommand.h"
#include "host/PathRoots.h"
#include "tests/HostFixture.h"
#include "tests/ScratchFolder.h"
#include "tool/ModelFileFormat.h"

namespace {

namespace fs = std::filesystem;

const fs::path Templates = fs::path(KIV_PLUGIN_DIR).parent_path() / "include";
const fs::path SimpleTemplate = Templates / "KivZ91Rho" / "QevZ91RhoSimpleCalc.mdl";

class ToolRunTest : public HostScratchTest {
protected:
    void SetUp() override {
        HostScratchTest::SetUp();
        fs::create_directory(folder_ / "tmp");
        // The run's working folder for template copies goes here, where the test can look.
        const char* old = getenv("TMPDIR");
        oldTmp_ = old != nullptr ? old : "";
        hadTmp_ = old != nullptr;
        setenv("TMPDIR", (folder_ / "tmp").c_str(), 1);
    }
    void TearDown() override {
        if (hadTmp_)
            setenv("TMPDIR", oldTmp_.c_str(), 1);
        else
            unsetenv("TMPDIR");
        HostScratchTest::TearDown();
    }
    int Run(const std::string& diagram) {
        host::RunOptions options;
        options.diagram = Write("diagram.toml", diagram);
        options.output = folder_ / "run.csv";
        options.pluginsDir = KIV_PLUGIN_DIR;
        options.templatesDir = Templates;
        out_.str("");
        err_.str("");
        return host::RunDiagramCommand(options, out_, err_);
    }

    std::ostringstream out_;
    std::ostringstream err_;

private:
    std::string oldTmp_;
    bool hadTmp_ = false;
};

constexpr char Diagram[] = R"(steps = 2
[tool]
script = "answers.txt"
[[blocks]]
name = "given"
plugin = "toolprobe"
model_file = "models/given.mdl"
[[blocks]]
name = "fresh"
plugin = "toolprobe"
[record]
scalars = ["given.Written", "given.Probe", "fresh.Written"]
)";

TEST_F(ToolRunTest, BlocksHaveTheToolWriteTheirModelFilesAndTheTemplatesStayAsTheyWere) {
    const std::string templateBefore = ReadText(SimpleTemplate);
    ASSERT_FALSE(templateBefore.empty()) << SimpleTemplate;
    fs::create_directory(folder_ / "models");
    Write("models/given.mdl", "// an old model\n");
    Write("answers.txt", "# the tool's editor answers\nprobe = 0\n");
    Write("languages/Test/Dll/Z91.bin", "[Messages]\nOlvexModelWriteError = Cannot write the model\n");

    // A language of the diagram's own as well: a run with a model file, a language and a tool script.
    ASSERT_EQ(Run(std::string(Diagram) + "[language]\nname = \"Test\"\nfolder = \"languages\"\n"), 0) << err_.str();
    EXPECT_EQ(ReadText(folder_ / "run.csv"), "step,given.Written,given.Probe,fresh.Written\n1,1,0,1\n2,1,0,1\n");
    const auto texts = z91tool::Extract(ReadText(folder_ / "models" / "given.mdl"));
    ASSERT_TRUE(texts);
    EXPECT_EQ(*texts, std::vector<std::string>{"V x V 1\nF\nTrun\nX\nC\n|return x;\n}\n#ORDER#\nx"});
    EXPECT_EQ(ReadText(SimpleTemplate), templateBefore);
    // Each block asks for its model to be rebuilt from the file the tool wrote.
    const std::string err = err_.str();
    EXPECT_NE(err.find("host command 9 (flag 1) for " + (folder_ / "models" / "given.mdl").string() + "\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("host command 9 (flag 1) for " + (folder_ / "tmp").string()), std::string::npos) << err;
    EXPECT_NE(err.find("/fresh.mdl\n"), std::string::npos) << err;
    EXPECT_TRUE(fs::is_empty(folder_ / "tmp")) << "the working folder of the template copies is removed";
    EXPECT_TRUE(host::GetPathRoots().dll.empty()) << "the run's path roots end with it";
}

TEST_F(ToolRunTest, AWorkingFolderThatCannotBeMadeIsNamedWithItsReasonAndNothingRuns) {
    Write("answers.txt", "probe = 1\n");
    Write("models/given.mdl", "");
    Write("a-file", "");
    struct Case {
        fs::path tmp;
        const char* reason;
    };
    const Case cases[] = {
        {folder_ / "missing", "No such file or directory"},
        {folder_ / "a-file", "Not a directory"},
    };
    for (const Case& c : cases) {
        setenv("TMPDIR", c.tmp.c_str(), 1);
        EXPECT_EQ(Run(Diagram), 2) << c.tmp;
        EXPECT_EQ(err_.str(), "blockhost: cannot make a working folder for the model files in " + c.tmp.string() +
                                  ": " + c.reason + "\n");
        EXPECT_FALSE(fs::exists(folder_ / "run.csv"));
    }
}

// A run killed outright leaves its working folder; the next run removes it, and nothing else.
TEST_F(ToolRunTest, TheWorkingFoldersOfRunsThatNoLongerExistAreRemovedWhenARunStarts) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::string dead = "tmp/blockhost-models." + std::to_string(child) + ".aB3xYz";
    const std::string alive = "tmp/blockhost-models." + std::to_string(::getppid()) + ".aB3xYz";
    const std::string other = "tmp/blockhost-models.aB3xYz";
    for (const std::string& name : {dead, alive, other}) Write(name + "/calc.mdl", "a model\n");
    Write("answers.txt", "probe = 1\n");
    Write("models/given.mdl", "");
    ASSERT_EQ(Run(Diagram), 0) << err_.str();
    EXPECT_FALSE(fs::exists(folder_ / dead));
    EXPECT_TRUE(fs::exists(folder_ / alive / "calc.mdl"));
    EXPECT_TRUE(fs::exists(folder_ / other / "calc.mdl"));
}

// No output may replace a file the run reads, whichever kind; refused before the first step, with
// the file as it was. The texts file that a run loads may be the one it saves.
TEST_F(ToolRunTest, NoOutputReplacesAFileTheRunReads) {
    fs::create_directories(folder_ / "plugins");
    for (const char* file :
         {"toolprobe.so", "toolprobe.block.toml", "columnmeana.so", "columnmeana.block.toml", "Z91.so"})
        fs::copy_file(fs::path(KIV_PLUGIN_DIR) / file, folder_ / "plugins" / file);
    fs::create_directories(folder_ / "include" / "KivZ91Rho");
    fs::copy_file(SimpleTemplate, folder_ / "include" / "KivZ91Rho" / "QevZ91RhoSimpleCalc.mdl");
    Write("given.mdl", "// a model\n");
    Write("answers.txt", "probe = 1\n");
    Write("lang/English/Dll/Z91.bin", "[Messages]\n");
    Write("in.csv", "step,m.X\n1,x.csv\n");
    Write("x.csv", "1,2\n");
    Write("saved.txt", "blockhost saved texts 1\n");
    const fs::path diagram = Write("diagram.toml", R"(steps = 2
[tool]
script = "answers.txt"
[language]
name = "English"
folder = "lang"
[[blocks]]
name = "given"
plugin = "toolprobe"
model_file = "given.mdl"
[[blocks]]
name = "fresh"
plugin = "toolprobe"
[[blocks]]
name = "m"
plugin = "columnmeana"
[inputs]
file = "in.csv"
[record]
matrices = ["m.X"]
)");
    struct Case {
        const char* output;
        const char* load;
        const char* save;
        std::string message;  // empty: the run succeeds
    };
    const Case cases[] = {
        {"given.mdl", "", "", "given.mdl: is one of the files this run reads"},
        {"answers.txt", "", "", "answers.txt: is one of the files this run reads"},
        {"lang/English/Dll/Z91.bin", "", "", "Z91.bin: is one of the files this run reads"},
        {"x.csv", "", "", "x.csv: is one of the files this run reads"},
        {"plugins/Z91.so", "", "", "Z91.so: is one of the files this run reads"},
        {"include/KivZ91Rho/QevZ91RhoSimpleCalc.mdl", "", "", "QevZ91RhoSimpleCalc.mdl: is one of the files"},
        {"run.csv", "saved.txt", "lang/../x.csv", "x.csv: is one of the files this run reads"},
        {"saved.txt", "saved.txt", "", "saved.txt: is one of the files this run reads"},
        {"o.csv", "", "o.csv", "o.csv: two outputs of this run have this name"},
        {"o.csv", "", "./o.csv", "o.csv: two outputs of this run have this name"},
        {"run.csv", "saved.txt", "saved.txt", ""},
    };
    const auto contents = [this] {
        std::vector<std::string> texts;
        for (const char* file : {"given.mdl", "answers.txt", "lang/English/Dll/Z91.bin", "x.csv", "plugins/Z91.so",
                                 "include/KivZ91Rho/QevZ91RhoSimpleCalc.mdl", "saved.txt"})
            texts.push_back(ReadText(folder_ / file));
        return texts;
    };
    const std::vector<std::string> before = contents();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.output) + " " + c.load + " " + c.save);
        host::RunOptions options;
        options.diagram = diagram;
        options.output = folder_ / c.output;
        options.pluginsDir = folder_ / "plugins";
        options.templatesDir = folder_ / "include";
        if (*c.load != '\0') options.loadTexts = folder_ / c.load;
        if (*c.save != '\0') options.saveTexts = folder_ / c.save;
        err_.str("");
        const int status = host::RunDiagramCommand(options, out_, err_);
        if (c.message.empty()) {
            EXPECT_EQ(status, 0) << err_.str();
            EXPECT_EQ(ReadText(folder_ / "saved.txt").rfind("blockhost saved texts 1\nblock given ", 0), 0u);
            continue;
        }
        EXPECT_EQ(status, 2);
        EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
        EXPECT_EQ(contents(), before);
        EXPECT_FALSE(fs::exists(folder_ / "run.csv"));
        EXPECT_FALSE(fs::exists(folder_ / "o.csv"));
    }
}

TEST_F(ToolRunTest, ModelFilesAndScriptsMustLieInsideTheDiagramsFolder) {
    Write("answers.txt", "probe = 1\n");
    Write("bad.txt", "# not a number\nprobe = x\n");
    fs::create_directory(folder_ / "models");
    Write("models/given.mdl", "");
    Write("big.mdl", "");
    fs::resize_file(folder_ / "big.mdl", (std::uintmax_t{16} << 20) + 1);  // a plug-in would read it whole
    struct Case {
        std::string from, to, message;
    };
    const Case cases[] = {
        {"models/given.mdl", "../given.mdl", ":7: model file \"../given.mdl\" leaves"},
        {"models/given.mdl", "/etc/given.mdl", ":7: model file \"/etc/given.mdl\" is absolute"},
        {"models/given.mdl", "answers.txt", ":7: model file \"answers.txt\" is no .mdl file"},
        {"models/given.mdl", "missing.mdl", ":7: model file"},
        {"models/given.mdl", "big.mdl", ":7: model file \"big.mdl\" is larger than 16 MiB"},
        {"answers.txt", "../answers.txt", ":3: tool script \"../answers.txt\" leaves"},
        {"answers.txt", "bad.txt", ":3: tool script \"bad.txt\", line 2: probe takes a number"},
    };
    for (const Case& c : cases) {
        std::string diagram = Diagram;
        diagram.replace(diagram.find(c.from), c.from.size(), c.to);
        EXPECT_EQ(Run(diagram), 2) << c.to;
        EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
        EXPECT_FALSE(fs::exists(folder_ / "run.csv"));
    }
}

}  // namespace
