// `blockhost run` with names spelled the way the host reads them: a backslash separates folders, as
// '/' does, in every name a diagram gives and in the names of the folders around it. Each run
// either works on the file the name means to the host, or is refused before anything runs; in
// neither case does a file outside the diagram's folder, or an input of the run, change.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/integration/run/RunFixture.h"

namespace {

namespace fs = std::filesystem;

const fs::path EvaluatorModel = fs::path(KIV_PLUGIN_DIR) / "Z91_FCalc7.mdl";

class PathSpellingRunTest : public RunDiagramTest {
protected:
    void SetUp() override {
        RunDiagramTest::SetUp();
        const char* old = getenv("TMPDIR");
        hadTmp_ = old != nullptr;
        oldTmp_ = hadTmp_ ? old : "";
    }
    void TearDown() override {
        if (hadTmp_)
            setenv("TMPDIR", oldTmp_.c_str(), 1);
        else
            unsetenv("TMPDIR");
        RunDiagramTest::TearDown();
    }

private:
    std::string oldTmp_;
    bool hadTmp_ = false;
};

void Put(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Every regular file under `dir` (symbolic links not followed) with its text.
std::map<fs::path, std::string> FilesUnder(const fs::path& dir) {
    std::map<fs::path, std::string> texts;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file() && !entry.is_symlink())
            texts[entry.path().lexically_relative(dir)] = ReadText(entry.path());
    return texts;
}

// The names of the files that changed, came or went.
std::vector<fs::path> Changed(const std::map<fs::path, std::string>& before,
                              const std::map<fs::path, std::string>& after) {
    std::vector<fs::path> changed;
    for (const auto& [name, text] : after)
        if (!before.contains(name) || before.at(name) != text) changed.push_back(name);
    for (const auto& [name, text] : before)
        if (!after.contains(name)) changed.push_back(name);
    return changed;
}

// Block calc of plug-in evaluator7 rewrites its model file (and keeps a backup beside it while
// the run lasts). Every case lies in a world of its own: the diagram's folder d (or p\q), and
// beside it files that no run may touch. Literal names with backslashes lie in d as well, so that
// a run that took a name as it stands (as the diagram's checks once did) would find a file there.
TEST_F(PathSpellingRunTest, EveryNameMeansTheFileTheHostOpensOrTheRunIsRefused) {
    struct Case {
        const char* label;
        std::string modelFile{};                         // model_file of block calc; empty: a copy of its template
        std::string folder = "d";                        // the diagram's folder, in the world
        std::string series = "in.csv";                   // [inputs] file
        std::string output = "run.csv";                  // -o, in the diagram's folder
        std::string tmpdir{};                            // TMPDIR, in the world; empty: the world itself
        std::function<void(const fs::path&)> prepare{};  // given the diagram's folder
        std::string message{};                           // a part of the refusal; empty: the run succeeds
        std::string rewritten{};                         // the run's model file, in the world
        std::string y = "2";                             // calc.y as the series sets it
    };
    const Case cases[] = {
        {.label = "out of the diagram's folder",
         .modelFile = R"(..\victim.mdl)",
         .message = R"(model file "..\victim.mdl" leaves the diagram's folder (a backslash separates folders))"},
        {.label = "onto the input series",
         .modelFile = R"(a\b.mdl)",
         .series = "a/b.mdl",
         .message = "/d/a/b.mdl is both the input series and the model file of block calc"},
        {.label = "a diagram in a folder named p\\q",
         .modelFile = "calc.mdl",
         .folder = R"(p\q)",
         .message = "holds a backslash, which the host reads as a separator: it would open "},
        {.label = "a full path", .modelFile = R"(\victim.mdl)", .message = "is absolute (a backslash"},
        {.label = "a folder of the host",
         .modelFile = R"($DLL$\Z91_FCalc7.mdl)",
         .message = "names a folder of the host"},
        {.label = "a link to a name with a backslash",
         .modelFile = "link.mdl",
         .prepare = [](const fs::path& d) { fs::create_symlink(R"(sub\calc.mdl)", d / "link.mdl"); },
         .message = R"(which holds a backslash: the host reads it as a separator and would open )"},
        {.label = "the series at the backup",
         .modelFile = R"(sub\calc.mdl)",
         .series = "sub/calc.res",
         .prepare = [](const fs::path& d) { fs::copy_file(d / "in.csv", d / "sub/calc.res"); },
         .message = "/d/sub/calc.res is both the input series and the backup of block calc's model file"},
        {.label = "-o at the model file, spelled with a backslash",
         .modelFile = "sub/calc.mdl",
         .output = R"(sub\calc.mdl)",
         .message = R"(/d/sub\calc.mdl is both the scalar output (-o) and the model file of block calc)"},
        {.label = "a template copy in a working folder named t\\u",
         .tmpdir = R"(t\u)",
         .message = "the host would not open the model file of block calc, "},
        {.label = "a folder", .modelFile = R"(sub\calc.mdl)", .rewritten = "d/sub/calc.mdl"},
        {.label = "this folder", .modelFile = R"(.\calc.mdl)", .rewritten = "d/calc.mdl"},
        {.label = "into a folder and out", .modelFile = R"(sub\..\calc.mdl)", .rewritten = "d/calc.mdl"},
        {.label = "a folder whose name begins with ..",
         .modelFile = R"(..m\calc.mdl)",
         .prepare = [](const fs::path& d) { Put(d / "..m/calc.mdl", ReadText(d / "calc.mdl")); },
         .rewritten = "d/..m/calc.mdl"},
        {.label = "the series in a folder",
         .modelFile = "calc.mdl",
         .series = R"(sub\in.csv)",
         .rewritten = "d/calc.mdl",
         .y = "3"},
        {.label = "a template copy", .tmpdir = "tmp"},
    };
    const std::string model = ReadText(EvaluatorModel);
    ASSERT_FALSE(model.empty());
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path world = folder_ / ("case" + std::to_string(++n));
        const fs::path dir = world / c.folder;
        for (const char* name : {"victim.mdl", "p/q/calc.mdl", "tmp/.keep", R"(t\u/.keep)", "t/u/.keep"})
            Put(world / name, model);
        for (const char* name :
             {"calc.mdl", "sub/calc.mdl", R"(..\victim.mdl)", R"(a\b.mdl)", R"(sub\calc.mdl)", R"(\victim.mdl)"})
            Put(dir / name, model);
        Put(dir / "in.csv", "step,calc.y\n1,2\n");
        Put(dir / "a/b.mdl", "step,calc.y\n1,2\n");
        Put(dir / "sub/in.csv", "step,calc.y\n1,3\n");
        Put(dir / "answers.txt", "[answer]\nresult = 1\ndefaults = a=2\n");
        if (c.prepare) c.prepare(dir);
        const std::string modelLine = c.modelFile.empty() ? "" : "model_file = '" + c.modelFile + "'\n";
        const fs::path diagram = dir / "diagram.toml";
        Put(diagram,
            "steps = 2\n[tool]\nscript = \"answers.txt\"\n[[blocks]]\nname = \"calc\"\nplugin = "
            "\"evaluator7\"\n" +
                modelLine + "setup = []\n[inputs]\nfile = '" + c.series + "'\n[record]\nscalars = [\"calc.y\"]\n");
        setenv("TMPDIR", (world / (c.tmpdir.empty() ? "." : c.tmpdir)).c_str(), 1);
        const auto before = FilesUnder(world);

        blockhost::RunOptions options;
        options.diagram = diagram;
        options.output = dir / c.output;
        options.pluginsDir = KIV_PLUGIN_DIR;
        options.templatesDir = fs::path(KIV_PLUGIN_DIR).parent_path() / "include";
        out_.str("");
        err_.str("");
        const int status = blockhost::RunDiagramCommand(options, out_, err_);

        std::vector<fs::path> changed = Changed(before, FilesUnder(world));
        if (!c.message.empty()) {
            EXPECT_EQ(status, 2) << err_.str();
            EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
            EXPECT_EQ(changed, std::vector<fs::path>{}) << "a refused run changes nothing";
            continue;
        }
        ASSERT_EQ(status, 0) << err_.str();
        EXPECT_EQ(ReadText(dir / "run.csv"), "step,calc.y\n1," + c.y + "\n2," + c.y + "\n");
        std::vector<fs::path> expected{fs::path(c.folder) / "run.csv"};
        if (!c.rewritten.empty()) expected.emplace_back(c.rewritten);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(changed, expected) << "only the model file the name means is rewritten";
        EXPECT_FALSE(
            fs::exists(world / fs::path(c.rewritten.empty() ? "d/calc.mdl" : c.rewritten).replace_extension(".res")))
            << "its backup goes with the run";
    }
}

}  // namespace
