// `blockhost run` with blocks that have the auxiliary tool write their model files: a model file
// the diagram gives, a fresh copy of the template for a block without one, and the tool's script.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "blockhost/Diagram.h"
#include "blockhost/OutputFiles.h"
#include "blockhost/RunCommand.h"
#include "blockhost/RunFiles.h"
#include "blockhost/RunLife.h"
#include "blockhost/RunModelFiles.h"
#include "host/PathRoots.h"
#include "tests/HostFixture.h"
#include "tests/ScratchFolder.h"
#include "tests/integration/run/RunFixture.h"
#include "tool/ModelFileFormat.h"

namespace {

namespace fs = std::filesystem;

const fs::path Templates = fs::path(KIV_PLUGIN_DIR).parent_path() / "include";
const fs::path SimpleTemplate = Templates / "KivZ91Rho" / "QevZ91RhoSimpleCalc.mdl";

class ToolRunTest : public RunFolderTest {
protected:
    using RunFolderTest::Run;
    int Run(const std::string& diagram) { return Run(Options(diagram)); }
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
    // No time to remove its folders in: without a signal the run removes them all the same.
    blockhost::RunLife::SetRemovalBudget(std::chrono::milliseconds(0));
    const int status = Run(std::string(Diagram) + "[language]\nname = \"Test\"\nfolder = \"languages\"\n");
    blockhost::RunLife::SetRemovalBudget(std::chrono::milliseconds(100));
    ASSERT_EQ(status, 0) << err_.str();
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
        {"given.mdl", "", "", "given.mdl is both the scalar output (-o) and the model file of block given"},
        {"answers.txt", "", "", "answers.txt is both the scalar output (-o) and the tool script"},
        {"lang/English/Dll/Z91.bin", "", "", "Z91.bin is both the scalar output (-o) and the language file"},
        {"x.csv", "", "", "x.csv is both the scalar output (-o) and a matrix file of the input series"},
        {"plugins/Z91.so", "", "", "Z91.so is both the scalar output (-o) and the auxiliary tool"},
        {"include/KivZ91Rho/QevZ91RhoSimpleCalc.mdl", "", "",
         "QevZ91RhoSimpleCalc.mdl is both the scalar output (-o) and the model template of plug-in toolprobe"},
        {"run.csv", "saved.txt", "lang/../x.csv",
         "x.csv is both the saved texts (--save-texts) and a matrix file of the input series"},
        {"saved.txt", "saved.txt", "",
         "saved.txt is both the scalar output (-o) and the saved texts to load (--load-texts)"},
        {"o.csv", "", "o.csv", "o.csv is both the saved texts (--save-texts) and the scalar output (-o)"},
        {"o.csv", "", "./o.csv", "o.csv is both the saved texts (--save-texts) and the scalar output (-o)"},
        // Every plug-in's files, not only the first block's.
        {"plugins/columnmeana.block.toml", "", "",
         "columnmeana.block.toml is both the scalar output (-o) and the block description of plug-in columnmeana"},
        // Saving its texts elsewhere, even beside it, does not free the texts file the run loads.
        {"saved.txt", "saved.txt", "other.txt",
         "saved.txt is both the scalar output (-o) and the saved texts to load (--load-texts)"},
        // The file it loads is the file it saves under another name (a hard link): one file.
        {"run.csv", "saved.txt", "saved-link.txt", ""},
        {"run.csv", "saved.txt", "saved.txt", ""},
    };
    const auto contents = [this] {
        std::vector<std::string> texts;
        for (const char* file :
             {"given.mdl", "answers.txt", "lang/English/Dll/Z91.bin", "x.csv", "plugins/Z91.so",
              "plugins/columnmeana.block.toml", "include/KivZ91Rho/QevZ91RhoSimpleCalc.mdl", "saved.txt"})
            texts.push_back(ReadText(folder_ / file));
        return texts;
    };
    fs::create_hard_link(folder_ / "saved.txt", folder_ / "saved-link.txt");
    const std::vector<std::string> before = contents();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.output) + " " + c.load + " " + c.save);
        blockhost::RunOptions options;
        options.diagram = diagram;
        options.output = folder_ / c.output;
        options.pluginsDir = folder_ / "plugins";
        options.templatesDir = folder_ / "include";
        if (*c.load != '\0') options.loadTexts = folder_ / c.load;
        if (*c.save != '\0') options.saveTexts = folder_ / c.save;
        err_.str("");
        const int status = blockhost::RunDiagramCommand(options, out_, err_);
        if (c.message.empty()) {
            EXPECT_EQ(status, 0) << err_.str();
            EXPECT_EQ(ReadText(folder_ / c.save).rfind("blockhost saved texts 1\nblock given ", 0), 0u);
            EXPECT_EQ(ReadText(folder_ / "m.X.csv"), "1,2\n") << "a matrix goes beside the scalar output";
            continue;
        }
        EXPECT_EQ(status, 2);
        EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
        EXPECT_EQ(contents(), before);
        EXPECT_FALSE(fs::exists(folder_ / "run.csv"));
        EXPECT_FALSE(fs::exists(folder_ / "o.csv"));
    }
}

// What a block may rewrite, its model file and the backup that its plug-in keeps beside it
// (calc.res for calc.mdl), is no input of the run and no output, by its name however written or as
// the same file under another: the run refuses before anything runs, naming the file and both of
// its roles, and every file stays as it was. Without the refusal each of these runs succeeded and
// lost a file: an output at the backup's name was deleted with the backup at the end, an input
// there was deleted by the block's commit or moved onto its model file by a revert, and a model
// file that is another input was rewritten.
TEST_F(ToolRunTest, NoFileServesARunBothAsWhatABlockRewritesAndAsAnInputOrOutput) {
    struct Case {
        const char* label;
        std::string diagram = "diagram.toml";  // where the diagram lies
        std::string modelFile = "calc.mdl";    // model_file of block calc
        std::string series = "in.csv";         // [inputs] file
        std::string script = "answers.txt";    // [tool] script
        std::string output = "run.csv";        // -o
        std::string save{}, load{};            // --save-texts, --load-texts
        std::string shared{};                  // model_file of a second block calc2, when given
        std::function<void(const fs::path&)> prepare{};
        std::string message{};  // after "blockhost: "; empty: the run succeeds
    };
    const auto link = [](const char* file, const char* name) {
        return [=](const fs::path& dir) { fs::create_hard_link(dir / file, dir / name); };
    };
    const auto copy = [](const char* file, const char* name) {
        return [=](const fs::path& dir) { fs::copy_file(dir / file, dir / name); };
    };
    const std::string backup = " and the backup of block calc's model file";
    const Case cases[] = {
        {.label = "-o at the backup",
         .output = "calc.res",
         .message = "calc.res is both the scalar output (-o)" + backup},
        {.label = "--save-texts at the backup",
         .save = "calc.res",
         .message = "calc.res is both the saved texts (--save-texts)" + backup},
        {.label = "-o at the backup, spelled with ..",
         .output = "sub/../calc.res",
         .message = "sub/../calc.res is both the scalar output (-o)" + backup},
        {.label = "the series at the backup",
         .series = "calc.res",
         .prepare = copy("in.csv", "calc.res"),
         .message = "calc.res is both the input series" + backup},
        {.label = "the series linked at the backup",
         .prepare = link("in.csv", "calc.res"),
         .message = "in.csv is both the input series" + backup},
        {.label = "the diagram at the backup",
         .diagram = "calc.res",
         .message = "calc.res is both the diagram" + backup},
        {.label = "--load-texts at the backup, spelled with ..",
         .load = "sub/../calc.res",
         .prepare = copy("saved.txt", "calc.res"),
         .message = "sub/../calc.res is both the saved texts to load (--load-texts)" + backup},
        {.label = "the model file is the series",
         .modelFile = "in.mdl",
         .series = "in.mdl",
         .prepare = copy("in.csv", "in.mdl"),
         .message = "in.mdl is both the input series and the model file of block calc"},
        {.label = "the model file is the tool script",
         .modelFile = "answers.mdl",
         .script = "answers.mdl",
         .prepare = copy("answers.txt", "answers.mdl"),
         .message = "answers.mdl is both the tool script and the model file of block calc"},
        {.label = "the model file is a link to the language file",
         .modelFile = "lang.mdl",
         .prepare = link("lang/English/Dll/Z91.bin", "lang.mdl"),
         .message = "lang/English/Dll/Z91.bin is both the language file and the model file of block calc"},
        {.label = "the model file is the --load-texts file",
         .modelFile = "saved.mdl",
         .load = "saved.mdl",
         .prepare = copy("saved.txt", "saved.mdl"),
         .message = "saved.mdl is both the saved texts to load (--load-texts) and the model file of block calc"},
        {.label = "the model file by another name, as -o",
         .output = "other.mdl",
         .prepare = link("calc.mdl", "other.mdl"),
         .message = "other.mdl is both the scalar output (-o) and the model file of block calc"},
        // The block keeps its backup while the run lasts; it goes with the run, the outputs stay.
        {.label = "nothing serves twice", .save = "saved.txt", .load = "saved.txt"},
        // Two blocks may share a model file, and so its backup.
        {.label = "two blocks share a model file", .shared = "calc.mdl"},
    };
    const fs::path evaluatorModel = fs::path(KIV_PLUGIN_DIR) / "Z91_FCalc7.mdl";
    const auto put = [](const fs::path& dir, const std::string& name, const std::string& text) {
        fs::create_directories((dir / name).parent_path());
        std::ofstream(dir / name, std::ios::binary) << text;
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path dir = folder_ / ("case" + std::to_string(++n));
        fs::create_directories(dir / "sub");
        fs::copy_file(evaluatorModel, dir / "calc.mdl");
        put(dir, "in.csv", "step,calc.y\n1,2\n");
        put(dir, "answers.txt", "[answer]\nresult = 1\ndefaults = a=2\n");
        put(dir, "lang/English/Dll/Z91.bin", "[Messages]\n");
        put(dir, "saved.txt", "blockhost saved texts 1\n");
        if (c.prepare) c.prepare(dir);
        put(dir, c.diagram,
            "steps = 2\n[tool]\nscript = \"" + c.script +
                "\"\n[language]\nname = \"English\"\nfolder = \"lang\"\n[[blocks]]\nname = "
                "\"calc\"\nplugin = \"evaluator7\"\nmodel_file = \"" +
                c.modelFile + "\"\nsetup = []\n" +
                (c.shared.empty() ? ""
                                  : "[[blocks]]\nname = \"calc2\"\nplugin = \"evaluator7\"\nmodel_file = \"" +
                                        c.shared + "\"\nsetup = []\n") +
                "[inputs]\nfile = \"" + c.series + "\"\n[record]\nscalars = [\"calc.y\"]\n");
        const auto files = [&dir] {
            std::map<fs::path, std::string> texts;
            for (const auto& entry : fs::recursive_directory_iterator(dir))
                if (entry.is_regular_file()) texts[entry.path().lexically_relative(dir)] = ReadText(entry.path());
            return texts;
        };
        const auto before = files();
        blockhost::RunOptions options;
        options.diagram = dir / c.diagram;
        options.output = dir / c.output;
        options.pluginsDir = KIV_PLUGIN_DIR;
        options.templatesDir = Templates;
        if (!c.save.empty()) options.saveTexts = dir / c.save;
        if (!c.load.empty()) options.loadTexts = dir / c.load;
        err_.str("");
        const int status = blockhost::RunDiagramCommand(options, out_, err_);
        if (c.message.empty()) {
            ASSERT_EQ(status, 0) << err_.str();
            EXPECT_EQ(ReadText(dir / "run.csv"), "step,calc.y\n1,2\n2,2\n");
            EXPECT_NE(ReadText(dir / "calc.mdl"), before.at("calc.mdl")) << "the block rewrote its model file";
            EXPECT_FALSE(fs::exists(dir / "calc.res")) << "its backup goes with the run";
            continue;
        }
        EXPECT_EQ(status, 2) << err_.str();
        EXPECT_TRUE(err_.str().starts_with("blockhost: /") && err_.str().ends_with("/" + c.message + "\n"))
            << err_.str();
        // The names of the files that changed, came or went, rather than every file's text.
        const auto after = files();
        std::vector<fs::path> changed;
        for (const auto& [name, text] : after)
            if (!before.contains(name) || before.at(name) != text) changed.push_back(name);
        for (const auto& [name, text] : before)
            if (!after.contains(name)) changed.push_back(name);
        EXPECT_EQ(changed, std::vector<fs::path>{});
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

namespace {

// Every template that a plug-in of the run names is one of the run's inputs, whether a block copies
// it or not: a block may not take it as its own model file.
TEST_F(ToolRunTest, ABlockCannotTakeItsPlugInsTemplateAsItsModelFile) {
    const fs::path templateFile = folder_ / "include" / "KivZ91Rho" / "QevZ91RhoSimpleCalc.mdl";
    fs::create_directories(templateFile.parent_path());
    fs::copy_file(SimpleTemplate, templateFile);
    const std::string before = ReadText(templateFile);
    Write("answers.txt", "probe = 0\n");
    for (const bool alsoCopied : {false, true}) {
        SCOPED_TRACE(alsoCopied ? "another block copies the template" : "no block copies the template");
        std::string diagram =
            "steps = 2\n[tool]\nscript = \"answers.txt\"\n[[blocks]]\nname = \"own\"\nplugin = \"toolprobe\"\n"
            "model_file = \"include/KivZ91Rho/QevZ91RhoSimpleCalc.mdl\"\n";
        if (alsoCopied) diagram += "[[blocks]]\nname = \"fresh\"\nplugin = \"toolprobe\"\n";
        blockhost::RunOptions options = Options(diagram);
        options.templatesDir = folder_ / "include";
        EXPECT_EQ(Run(options), 2) << err_.str();
        EXPECT_NE(err_.str().find("QevZ91RhoSimpleCalc.mdl is both the model template of plug-in toolprobe and the "
                                  "model file of block own\n"),
                  std::string::npos)
            << err_.str();
        EXPECT_EQ(ReadText(templateFile), before);
        EXPECT_FALSE(fs::exists(folder_ / "run.csv"));
    }
}

// The host commands listed at the end show their paths as every message does: UTF-8 as it is, a
// byte that is no UTF-8 (or a control byte) as \xNN; a path is never read as CP1251.
TEST_F(ToolRunTest, TheHostCommandsShowTheirPathsAsEveryMessageDoes) {
    const fs::path dir = folder_ /
                         "donn\xC3\xA9"
                         "es\xFF";
    fs::create_directories(dir / "models");
    std::ofstream(dir / "models" / "given.mdl") << "// an old model\n";
    std::ofstream(dir / "answers.txt") << "probe = 0\n";
    blockhost::RunOptions options = Options(Diagram);
    fs::rename(options.diagram, dir / "diagram.toml");
    options.diagram = dir / "diagram.toml";
    ASSERT_EQ(Run(options), 0) << err_.str();
    const std::string shown = folder_.string() +
                              "/donn\xC3\xA9"
                              "es\\xFF/models/given.mdl\n";
    EXPECT_NE(err_.str().find("host command 9 (flag 1) for " + shown), std::string::npos) << err_.str();
}

}  // namespace

namespace {

// The working folder is made in TMPDIR as set: a relative one is taken from the current folder, as
// the blocks get their model files as full paths; an empty one names no folder, and /tmp serves.
TEST_F(ToolRunTest, TheWorkingFolderIsMadeInTmpdirAsSet) {
    Write("answers.txt", "probe = 0\n");
    Write("models/given.mdl", "// an old model\n");
    struct InFolder {
        explicit InFolder(const fs::path& folder) : before(fs::current_path()) { fs::current_path(folder); }
        InFolder(const InFolder&) = delete;
        InFolder& operator=(const InFolder&) = delete;
        ~InFolder() { fs::current_path(before); }
        fs::path before;
    } here(folder_);
    struct Case {
        const char* tmpdir;
        std::string folder;  // where the template copies are made
    };
    const Case cases[] = {
        {"", "/tmp"},
        {"tmp", (folder_ / "tmp").string()},
        {"./tmp/", (folder_ / "tmp").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tmpdir);
        setenv("TMPDIR", c.tmpdir, 1);
        ASSERT_EQ(Run(Diagram), 0) << err_.str();
        EXPECT_NE(err_.str().find("host command 9 (flag 1) for " + c.folder + "/blockhost-models."), std::string::npos)
            << err_.str();
    }
    EXPECT_TRUE(fs::is_empty(folder_ / "tmp"));
}

// What plug-ins registered as temporary files goes when the run ends, unless the run reads it,
// under any name, or it is the very file that lay at a model file's or backup's name before the
// run (RunFiles::Keeps).
TEST_F(ToolRunTest, ARegisteredFileOutlivesTheRunOnlyWhenTheRunReadsItOrItLayThereBefore) {
    fs::copy_file(fs::path(KIV_PLUGIN_DIR) / "Z91_FCalc7.mdl", folder_ / "calc.mdl");
    Write("calc.res", "a backup that an earlier run left\n");
    Write("in.csv", "step,calc.y\n1,2\n");
    Write("other.res", "nobody's\n");
    fs::create_hard_link(folder_ / "in.csv", folder_ / "in-link.csv");
    blockhost::RunOptions options = Options(
        "steps = 1\n[[blocks]]\nname = \"calc\"\nplugin = \"evaluator7\"\nmodel_file = \"calc.mdl\"\n"
        "[inputs]\nfile = \"in.csv\"\n");
    blockhost::Diagram diagram = blockhost::ReadDiagram(options.diagram, options.pluginsDir);
    const blockhost::RunModelFiles modelFiles(diagram, options.pluginsDir, options.templatesDir);
    const blockhost::RunFiles files(diagram, options, options.pluginsDir, modelFiles);
    struct Case {
        const char* label;
        const char* name;
        std::function<void()> change;  // before the question
        bool kept;
    };
    const Case cases[] = {
        {"the backup that lay there before the run", "calc.res", {}, true},
        {"the model file as it lay there before the run", "calc.mdl", {}, true},
        {"the input series under another name", "in-link.csv", {}, true},
        {"a backup made since at that name", "calc.res",
         [this] {
             // Made beside and renamed there: another file, whatever inode numbers come free.
             Write("calc.res.new", "a backup of this run\n");
             fs::rename(folder_ / "calc.res.new", folder_ / "calc.res");
         },
         false},
        {"a file the run neither reads nor rewrites", "other.res", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.change) c.change();
        const auto identity = blockhost::IdentityOf(folder_ / c.name);
        ASSERT_TRUE(identity);
        EXPECT_EQ(files.Keeps((folder_ / c.name).string(), *identity), c.kept);
    }
}

}  // namespace
