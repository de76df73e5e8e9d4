// The stand-in tool library: its model file format, its description of a model text, its script
// of editor answers, and its requests as the wrappers send them through the host.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "abi/HostServices.h"
#include "abi/ToolRequest.h"
#include "host/PathRoots.h"
#include "host/ServicesModels.h"
#include "host/ServicesTools.h"
#include "plugins/evaluator7/DefaultModelText.h"
#include "plugins/tabulator10/DefaultModelText.h"
#include "plugins/tabulator3/DefaultModelText.h"
#include "plugins/tabulator6/DefaultModelText.h"
#include "plugins/tabulator9/DefaultModelText.h"
#include "support/tool/Z91Tool.h"
#include "tests/HostFixture.h"
#include "tests/ScratchFolder.h"
#include "tool/EditorScript.h"
#include "tool/ModelDescription.h"
#include "tool/ModelFileFormat.h"

namespace {

namespace fs = std::filesystem;
using z91tool::Extract;
using z91tool::Render;

// The tests read the templates straight from this folder for their expected files, and SetUp gives
// the same folder to the host as a path root, so both sides start from the same bytes.
const std::string TemplateFolder = std::string(KIV_SOURCE_DIR) + "/tool/include";
const char* const TableTemplate = "$KIVINCLUDE$\\KivZ91Rho\\QevZ91RhoTableCalc.mdl";
const char* const SimpleTemplate = "$KIVINCLUDE$\\KivZ91Rho\\QevZ91RhoSimpleCalc.mdl";

std::string TemplateText(const char* name) {
    return ReadText(fs::path(TemplateFolder) / "KivZ91Rho" / name);
}

TEST(ToolModelFileTest, ExtractingWhatWasRenderedGivesEveryTextBackByteForByte) {
    // Besides the built-in models, these are the texts where a line-based format loses something:
    // no text at all, a lone line feed, a final line feed, and lines that hold the format's own
    // "|" and "//|".
    const std::vector<std::string> texts = {tabulator10::DefaultModelText,
                                            tabulator6::DefaultModelText,
                                            tabulator9::DefaultModelText,
                                            tabulator3::DefaultModelText,
                                            evaluator7::DefaultModelText,
                                            "",
                                            "\n",
                                            "V a V \n\n|x //| y\n"};
    for (const char* name : {"QevZ91RhoTableCalc.mdl", "QevZ91RhoSimpleCalc.mdl"}) {
        const std::string templateText = TemplateText(name);
        ASSERT_FALSE(templateText.empty()) << name;
        for (const std::string& text : texts) {
            const auto file = Render(templateText, {text});
            ASSERT_TRUE(file) << text;
            EXPECT_EQ(Extract(*file), std::vector<std::string>{text});
        }
        // Several functions in one file come back in the order they were given, the empty one
        // included, so an index keeps naming the same function.
        const auto several = Render(templateText, texts);
        ASSERT_TRUE(several);
        EXPECT_EQ(Extract(*several), texts);
        // The template around the functions is kept as it stands.
        const auto none = Render(templateText, {});
        ASSERT_TRUE(none);
        // With no function the placeholder line goes together with its line feed, which is the 1
        // here.
        EXPECT_EQ(none->size(), templateText.size() - z91tool::PlaceholderLine.size() - 1);
    }
}

TEST(ToolModelFileTest, RefusesTextsAndFilesItCouldNotReadBack) {
    const std::string templateText = "head\n//@Z91 FUNCTIONS\r\ntail";
    struct Case {
        const char* label;
        std::string text;
    };
    // The NUL case needs its length of 3: built from the literal alone, the string would end after
    // "a" and be accepted.
    const Case refused[] = {{"NUL", std::string("a\0b", 3)},
                            {"CR", "a\r\nb"},
                            {"marker line", "V a V 1\n//@Z91 END 0\nF"},
                            {"marker first", "//@Z91 BEGIN 0"}};
    for (const Case& c : refused) {
        EXPECT_FALSE(z91tool::RefusalOf(c.text).empty()) << c.label;
        // One bad text refuses the whole file, even after a good one, so a caller never gets a
        // file with a function missing.
        EXPECT_FALSE(Render(templateText, {"fine", c.text})) << c.label;
    }
    // The placeholder line is replaced together with its own CR LF. The function becomes a BEGIN
    // and END pair numbered 0, each of its lines behind "//|", while "head" and "tail" stay as
    // they are.
    EXPECT_EQ(*Render(templateText, {"x"}), "head\n//@Z91 BEGIN 0\n//|x\n//@Z91 END 0\ntail");
    // A template needs exactly one placeholder: with none there is no place for the functions,
    // with two there is no single place.
    EXPECT_FALSE(Render("no placeholder", {"x"}));
    EXPECT_FALSE(Render("//@Z91 FUNCTIONS\n//@Z91 FUNCTIONS\n", {"x"}));
    // A template whose other lines read as markers would give a file that reads back other texts
    // than were written, or none at all.
    const char* const markedTemplates[] = {
        "//@Z91 BEGIN 0\n//|stale\n//@Z91 END 0\n//@Z91 FUNCTIONS\n",
        "head\n//@Z91 FUNCTIONS\n//@Z91 END 0\n",
        "//@Z91 FUNCTIONS\n//@Z91 BEGIN 1\r\n",
        "//@Z91 FUNCTIONS\n//@Z91 FUNCTIONS, again\n",
    };
    for (const char* marked : markedTemplates) EXPECT_FALSE(Render(marked, {"x"})) << marked;

    // In turn: a BEGIN without its END, an END without a BEGIN, a line inside a function without
    // "//|", and a BEGIN inside an open function.
    const char* const malformed[] = {"//@Z91 BEGIN 0\n//|x\n", "//@Z91 END 0\n", "//@Z91 BEGIN 0\nx\n//@Z91 END 0\n",
                                     "//@Z91 BEGIN 0\n//@Z91 BEGIN 1\n//@Z91 END 1\n"};
    for (const char* file : malformed) EXPECT_FALSE(Extract(file)) << file;
    // A file without markers is well formed and holds no functions. That is an empty list, which
    // callers must tell apart from the missing value of a malformed file.
    EXPECT_EQ(Extract("plain text\n"), std::vector<std::string>{});
}

TEST(ToolDescriptionTest, DescribesTheMainFunctionItsArgumentAndItsInputs) {
    const z91tool::ModelDescription d = z91tool::Describe(tabulator10::DefaultModelText);
    EXPECT_EQ(d.functionName, "\xC8\xED\xF2\xE5\xE3\xF0\xE0\xEB \xEF\xEE x");
    EXPECT_EQ(d.argumentList, "y");
    EXPECT_EQ(d.inputList, "a, b, xmax, c, k");
    EXPECT_EQ(d.functionText, tabulator10::BuiltInFunctionText);

    const z91tool::ModelDescription nine = z91tool::Describe(tabulator9::DefaultModelText);
    EXPECT_EQ(nine.argumentList, "x");
    EXPECT_EQ(nine.inputList, "y, a, b, c, k");
    // The lines of the function text are joined with CR LF, although a model text with a carriage
    // return could not be rendered at all. The description is for showing and must not be put back
    // into a model as it stands.
    EXPECT_EQ(nine.functionText, "if (y>x) return -a*(y-x)+k*x;\r\nreturn -b*(x-y)+k*x;");

    // The empty value of a is filled in and the 2 of s is replaced, with the blanks around its "="
    // ignored. b is not in the list and keeps 1, zz is not declared and is passed over, and what
    // follows #ORDER# is untouched.
    EXPECT_EQ(z91tool::WithDefaults("V a V \nV b V 1\nS s V 2\n#ORDER#\na", "a=5, s = 7, zz=1"),
              "V a V 5\nV b V 1\nS s V 7\n#ORDER#\na");
}

// Long lists and long models meet here (a script's defaults, a model file's variables): each
// declaration takes the first value given for its name, however many come before or after.
TEST(ToolDescriptionTest, DefaultsTakeTheFirstValueOfANameInListsOfAnyLength) {
    struct Case {
        const char* label;
        std::string text, assignments, expected;
    };
    // The list becomes "n0=1,n1=1," and so on. None of these names is declared, so the value of b
    // is found only behind all 20000 of them.
    std::string manyOthers;
    for (int i = 0; i < 20000; ++i) manyOthers += "n" + std::to_string(i) + "=1,";
    std::string manyLines;
    for (int i = 0; i < 20000; ++i) manyLines += "V v V 0\n";
    std::string manyLinesSet;
    for (int i = 0; i < 20000; ++i) manyLinesSet += "V v V 9\n";
    // The first value wins, so "a=1, a=2" gives 1. A value is not used up by the first declaration
    // that takes it, so V a and S a both get 3. Two blanks after V leave an empty name, which "=1"
    // must not match.
    const Case cases[] = {
        {"the first of a repeated name", "V a V 0", "a=1, a=2", "V a V 1"},
        {"a name declared twice takes it twice", "V a V 0\nS a V 0", "a = 3", "V a V 3\nS a V 3"},
        {"after many other names", "V a V 0\nV b V 0", manyOthers + "b=4", "V a V 0\nV b V 4"},
        {"many declarations", manyLines, "v=9", manyLinesSet},
        {"an empty name is no declaration", "V  V 0", "=1", "V  V 0"},
    };
    for (const Case& c : cases) EXPECT_EQ(z91tool::WithDefaults(c.text, c.assignments), c.expected) << c.label;
}

TEST(ToolScriptTest, ReadsAnswersAndRefusesWhatItDoesNotKnow) {
    std::string error;
    // Keys before the first [answer] belong to the whole script, later ones to the answer above
    // them. A value is split off at the first "=", so "defaults = x=2" keeps "x=2". The doubled
    // backslashes reach the parser as single ones: \x takes exactly two hex digits, so \x203 is a
    // blank followed by 3.
    const auto script = z91tool::ParseEditorScript(
        "# answers\nprobe = 0\n[answer]\nresult = -1\ngoto = 42\n[answer]\nresult = 1\noutputs = 7\n"
        "text = V x V 0\\nF\\x5C\ntype = \\x203\ndefaults = x=2\nappearance = A\\tB\n",
        &error);
    ASSERT_TRUE(script) << error;
    EXPECT_EQ(script->probe, 0);
    ASSERT_EQ(script->answers.size(), 2u);
    EXPECT_EQ(script->answers[0].result, -1);
    EXPECT_EQ(script->answers[0].gotoBlock, 42);
    // 8 is what an answer gets when it does not name outputs. The refusals below show the range: 9
    // and -1 are not taken.
    EXPECT_EQ(script->answers[0].outputs, 8);
    // A key that was not given stays unset, which is different from an empty value: the edit then
    // keeps what it has.
    EXPECT_FALSE(script->answers[0].text);
    EXPECT_EQ(*script->answers[1].text, "V x V 0\nF\\");
    EXPECT_EQ(*script->answers[1].type, " 3");
    EXPECT_EQ(*script->answers[1].defaults, "x=2");
    EXPECT_EQ(*script->answers[1].appearance, "A\tB");

    // Each script has one mistake: a key in the wrong section, an unknown key, a number out of
    // range or with letters after it, an unknown escape, an escaped NUL, or a line without "=".
    // Refusing them keeps a misspelt script from passing as one that just says less.
    const char* const bad[] = {"result = 1\n",
                               "[answer]\nresult = x\n",
                               "[answer]\nouputs = 1\n",
                               "[answer]\noutputs = 9\n",
                               "[answer]\noutputs = -1\n",
                               "[answer]\nresult = 99999999999\n",
                               "[answer]\nprobe = 0\n",
                               "[answer]\ntext = \\x00\n",
                               "[answer]\ntext = a\\q\n",
                               "[answer]\nno equals\n",
                               "probe = 1x\n"};
    for (const char* text : bad) EXPECT_FALSE(z91tool::ParseEditorScript(text, &error)) << text;

    // The tool receives its script as a C string: a NUL byte anywhere, a comment included, would
    // hand it a shorter script than the one checked.
    using namespace std::string_literals;
    // The s suffix keeps the bytes after the NUL; as plain literals these scripts would be cut
    // before the parser saw them.
    for (const std::string& text : {"[answer]\ntext = a\0b\n"s, "# a\0\n[answer]\n"s, "probe = 1\0\n"s}) {
        EXPECT_FALSE(z91tool::ParseEditorScript(text, &error)) << text;
        EXPECT_EQ(error, "line " + std::to_string(text[0] == '[' ? 2 : 1) + ": a NUL byte");
    }
}

// The stand-in tool in the plug-in folder, reached through the host as the calculators reach it.
class ToolLibraryTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        ASSERT_TRUE(host::SetPathRoots({KIV_PLUGIN_DIR, "", TemplateFolder, ""}));
        // Opening a library that is already loaded gives the same instance. The two functions
        // fetched here therefore work on the state that the host's requests use, provided the host
        // loads this same file.
        library_ = dlopen(KIV_PLUGIN_DIR "/Z91.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        configure_ = reinterpret_cast<int32_t (*)(const char*)>(dlsym(library_, "Z91ToolConfigure"));
        log_ = reinterpret_cast<const char* (*)()>(dlsym(library_, "Z91ToolLog"));
        ASSERT_TRUE(configure_ != nullptr && log_ != nullptr);
        // The host hands its script to the tool when it loads it; loaded now, the tool takes each
        // script a test gives at once.
        host::SetToolScript("");
        Z91_ToolNotify();
        modelPath_ = (folder_.Path() / "block.mdl").string();
        // block.mdl does not exist yet. The first Z91_ToolSetFunction of a test creates it from
        // the template.
        host::SetBlockModel(Block, {3, modelPath_, 0});
    }
    // This also runs when an assertion in SetUp failed, so the library may not have been opened.
    // configure_ and log_ must not be called after dlclose.
    void TearDown() override {
        if (library_ != nullptr) dlclose(library_);
        HostFixture::TearDown();
    }
    // The names of everything in the scratch folder. Comparing the whole set, and not just looking
    // for block.mdl, is what shows that a write left no other file beside it.
    std::set<std::string> Entries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_.Path())) names.insert(entry.path().filename());
        return names;
    }

    static constexpr KivHandle Block = 5;
    ScratchFolder folder_;
    std::string modelPath_;
    // Hands a script to the tool directly, past the host, and returns 0 when the tool refuses it.
    int32_t (*configure_)(const char*) = nullptr;
    const char* (*log_)() = nullptr;

private:
    void* library_ = nullptr;
};

TEST_F(ToolLibraryTest, ProbeAnswersWhatTheScriptSays) {
    EXPECT_EQ(Z91_ToolProbe(), 1);
    host::SetToolScript("probe = 0\n");
    EXPECT_EQ(Z91_ToolProbe(), 0);
    // The refused script does not leave the one before it in force: the probe goes from 0 back to
    // the default 1.
    EXPECT_EQ(configure_("probe = nonsense\n"), 0);
    EXPECT_EQ(Z91_ToolProbe(), 1) << "a refused script leaves the defaults";
}

TEST_F(ToolLibraryTest, AScriptOfEditorAnswersDrivesAnEditAndItsResumption) {
    // Answers are used up in order, one for each edit that is answered. The first sends the caller
    // to block 42 with no edit made, the second accepts with a new default for a.
    host::SetToolScript(
        "[answer]\nresult = -1\ngoto = 42\n"
        "[answer]\nresult = 1\ndefaults = a=2\ntype = \\x203\nappearance = shown\n");
    const std::string templateText = TemplateText("QevZ91RhoSimpleCalc.mdl");
    const std::string modelFile = *Render(templateText, {tabulator9::DefaultModelText});
    const char* const info = "Block=sys/calc\nFuncIn=4\n";
    Z91_String newModel, function, inputs, arguments, name, appearance;
    appearance.Assign("old look");
    int32_t type = 0;
    KivHandle show = 0;
    // A template text opens a session. Result -1 asks the caller to show the block given in show,
    // and until the edit is accepted the other outputs stay as they were passed in.
    EXPECT_EQ(Z91_ToolEditModel(templateText.c_str(), modelFile.c_str(), nullptr, 1, &newModel, &function, &inputs,
                                &arguments, &name, "", nullptr, info, &show, &type, &appearance),
              -1);
    EXPECT_EQ(show, 42);
    EXPECT_STREQ(newModel.Text(), "");
    EXPECT_STREQ(name.Text(), "") << "only an accepted edit has outputs";
    EXPECT_STREQ(appearance.Text(), "old look");

    // The caller goes to the block and asks again without the template: the same session goes on.
    EXPECT_EQ(Z91_ToolEditModel(nullptr, modelFile.c_str(), nullptr, 1, &newModel, &function, &inputs, &arguments,
                                &name, "", nullptr, info, &show, &type, &appearance),
              1);
    EXPECT_EQ(show, 0);
    std::string edited = tabulator9::DefaultModelText;
    // The default a=2 fills the declaration of a at the start of the text, so its first six bytes
    // become "V a V 2" and all that follows moves by one byte.
    edited.replace(0, 6, "V a V 2");
    EXPECT_EQ(Extract(newModel.Text()), std::vector<std::string>{edited});
    EXPECT_STREQ(name.Text(), "\xD1\xE8\xED\xF3\xF1 x");
    EXPECT_STREQ(arguments.Text(), "x");
    EXPECT_STREQ(inputs.Text(), "y, a, b, c, k");
    // The script gives the type as a blank and a 3; as a number it is 3.
    EXPECT_EQ(type, 3);
    EXPECT_STREQ(appearance.Text(), "shown");

    // No answer left: nothing changes.
    EXPECT_EQ(Z91_ToolEditModel(nullptr, "", nullptr, 1, &newModel, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, info, &show, nullptr, nullptr),
              0);
    // The log gathers all requests so far: the opening edit is in it as command 0, the resumed one
    // as command 7 with the line feeds of its inputs escaped, and then the refusal of the third.
    const std::string log = log_();
    EXPECT_NE(log.find("command 0 paramA 1 paramB 0 block 0 inputs"), std::string::npos) << log;
    EXPECT_NE(log.find("command 7 paramA 0 paramB 0 block 0 inputs \"Block=sys/calc\\nFuncIn=4\\n\" \"\" result 1"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("refused: no editor answer left"), std::string::npos) << log;
}

TEST_F(ToolLibraryTest, DescribeGivesTheTitleTheArgumentAndTheInputs) {
    Z91_String templateText, modelText, function, inputs, arguments, name;
    modelText.Assign(Render(TemplateText("QevZ91RhoTableCalc.mdl"), {tabulator10::DefaultModelText})->c_str());
    // The template text is left empty: the description comes from the model file alone, and the
    // wrapper gives the same four texts as Describe does for the bare model.
    Z91_ToolDescribeModel(&templateText, &modelText, &function, &inputs, &arguments, &name);
    EXPECT_STREQ(name.Text(), "\xC8\xED\xF2\xE5\xE3\xF0\xE0\xEB \xEF\xEE x");
    EXPECT_STREQ(arguments.Text(), "y");
    EXPECT_STREQ(inputs.Text(), "a, b, xmax, c, k");
    EXPECT_STREQ(function.Text(), tabulator10::BuiltInFunctionText);
}

TEST_F(ToolLibraryTest, SetFunctionWritesTheModelFileInOnePieceOrNotAtAll) {
    const std::string templateText = TemplateText("QevZ91RhoTableCalc.mdl");
    ASSERT_EQ(Z91_ToolSetFunction(Block, TableTemplate, 0, tabulator9::DefaultModelText), 1);
    EXPECT_EQ(ReadText(modelPath_), *Render(templateText, {tabulator9::DefaultModelText}));
    EXPECT_EQ(Entries(), std::set<std::string>{"block.mdl"});
    EXPECT_EQ(host::TakePendingCommands().size(), 0u) << "no module: the host keeps no rebuild command";

    const std::string before = ReadText(modelPath_);
    struct Case {
        const char* label;
        const char* templatePath;
        int32_t index;
        std::string text;
    };
    // The file holds one function at this point. Index 0 replaces it and index 1 would append, as
    // done further down, so 2 is the first index that would leave a gap.
    const Case failing[] = {
        {"a marker line", TableTemplate, 0, "V a V 1\n//@Z91 END 0"},
        {"a carriage return", TableTemplate, 0, "V a V 1\r\nF"},
        {"no such function", TableTemplate, 2, "V a V 1"},
        {"a negative index", TableTemplate, -1, "V a V 1"},
        {"no template", "$KIVINCLUDE$\\KivZ91Rho\\Missing.mdl", 0, "V a V 1"},
        {"a failing write", TableTemplate, 0, std::string(std::size_t{64} * 1024, 'V')},
    };
    for (const Case& c : failing) {
        SCOPED_TRACE(c.label);
        const bool limitWrites = c.text.size() > 4096;
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        // Writing past the file size limit raises SIGXFSZ, which ends the process by default. With
        // the signal ignored, the write fails with an error instead, and that error is what the
        // tool has to handle.
        auto* const oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (limitWrites) {
            rlimit small = old;
            // Only the soft limit is lowered. The hard limit stays, so the process may raise the
            // soft one again afterwards.
            small.rlim_cur = 4096;
            setrlimit(RLIMIT_FSIZE, &small);
        }
        const int32_t result = Z91_ToolSetFunction(Block, c.templatePath, c.index, c.text.c_str());
        // The limit applies to the whole process, test output included, so it is lifted before the
        // first check can report anything.
        if (limitWrites) setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(ReadText(modelPath_), before);
        EXPECT_EQ(Entries(), std::set<std::string>{"block.mdl"}) << "no temporary file is left behind";
    }
    EXPECT_NE(std::string(log_()).find("refused: the model text holds a marker line"), std::string::npos);

    // A model file or template that holds a NUL byte cannot be taken whole: read as a text, it
    // would end there, and the rewrite would drop every function after it. Nor can a model file
    // whose markers do not pair up: a rewrite would lose what it holds.
    const std::string twoFunctions = *Render(templateText, {tabulator9::DefaultModelText, "V z V 1"});
    // The marker "//@Z91 END 0" is 12 characters long, so the NUL lands right behind it, before
    // its line feed. All of the first function stands before the NUL and all of the second after
    // it.
    const std::string withNul = twoFunctions.substr(0, twoFunctions.find("//@Z91 END 0") + 12) + std::string(1, '\0') +
                                twoFunctions.substr(twoFunctions.find("//@Z91 END 0") + 12);
    const fs::path nulTemplate = folder_.Path() / "nul.mdl";
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the tool reads it.
    std::ofstream(nulTemplate, std::ios::binary) << templateText.substr(0, 4) << '\0' << templateText.substr(4);
    struct NulCase {
        const char* label;
        std::string modelFile;
        std::string templatePath;
        const char* refusal;
    };
    const NulCase nulCases[] = {
        {"in the model file", withNul, TableTemplate, "refused: the model file holds a NUL byte"},
        {"in the template", twoFunctions, nulTemplate.string(), "refused: the template holds a NUL byte"},
        {"unpaired markers", "//@Z91 BEGIN 0\n//|V a V 1\n", TableTemplate,
         "refused: the model file is not well formed"},
    };
    for (const NulCase& c : nulCases) {
        SCOPED_TRACE(c.label);
        std::ofstream(modelPath_, std::ios::binary | std::ios::trunc) << c.modelFile;
        EXPECT_EQ(Z91_ToolSetFunction(Block, c.templatePath.c_str(), 0, "V a V 1"), 0);
        // The damaged file must stay byte for byte: a refusal may neither repair it nor start
        // again from the template.
        EXPECT_EQ(ReadText(modelPath_), c.modelFile);
        EXPECT_NE(std::string(log_()).find(c.refusal), std::string::npos) << log_();
    }
    fs::remove(nulTemplate);
    // The file with one function comes back, so that index 1 below is the next free one.
    std::ofstream(modelPath_, std::ios::binary | std::ios::trunc) << before;

    // A second function, then the whole file rewritten from the template with both kept.
    ASSERT_EQ(Z91_ToolSetFunction(Block, TableTemplate, 1, "V z V 1"), 1);
    // Only the text around the functions changes to the other template; both functions are taken
    // from the old file.
    ASSERT_EQ(Z91_ToolRewriteModel(Block, SimpleTemplate), 1);
    EXPECT_EQ(ReadText(modelPath_),
              *Render(TemplateText("QevZ91RhoSimpleCalc.mdl"), {tabulator9::DefaultModelText, "V z V 1"}));
    // Setting several: a null text keeps its function.
    const char* const texts[] = {nullptr, "V y V 2"};
    ASSERT_EQ(Z91_ToolSetFunctions(Block, SimpleTemplate, texts, 2, nullptr), 1);
    EXPECT_EQ(ReadText(modelPath_),
              *Render(TemplateText("QevZ91RhoSimpleCalc.mdl"), {tabulator9::DefaultModelText, "V y V 2"}));

    // The tool writes model files only: a block whose model path names any other file keeps it.
    const fs::path other = folder_.Path() / "notes.txt";
    host::SetBlockModel(Block, {3, other.string(), 0});
    EXPECT_EQ(Z91_ToolSetFunction(Block, TableTemplate, 0, "V a V 1"), 0);
    EXPECT_FALSE(fs::exists(other));
}

// Commands 0 and 1 take a bare model text too, but not one with a marker line: that is a model
// file whose markers are wrong. An edit resumes only a session that an edit opened.
TEST_F(ToolLibraryTest, ABareTextWithAMarkerIsNoModelAndOnlyAnOpenSessionResumes) {
    Z91_String templateText, modelText, function, inputs, arguments, name;
    // Without its second line this would pass as a bare model text with a function, an order and
    // its names, so the marker alone is what gets it refused.
    modelText.Assign("V a V 1\n//@Z91 FUNCTIONS\nF\n|return a;\n}\n#ORDER#\nx\na\n");
    Z91_ToolDescribeModel(&templateText, &modelText, &function, &inputs, &arguments, &name);
    EXPECT_STREQ(function.Text(), "");
    EXPECT_NE(std::string(log_()).find("refused: the model file is not well formed"), std::string::npos) << log_();

    host::SetToolScript("[answer]\nresult = 1\n");
    const std::string modelFile = *Render(TemplateText("QevZ91RhoSimpleCalc.mdl"), {tabulator9::DefaultModelText});
    Z91_String newModel;
    KivHandle show = 0;
    // No other test here edits sys/never, so there is no session to go on with. The refusal must
    // come before an answer is taken, as the next edit still needs the only one.
    EXPECT_EQ(Z91_ToolEditModel(nullptr, modelFile.c_str(), nullptr, 1, &newModel, nullptr, nullptr, nullptr, nullptr,
                                "", nullptr, "Block=sys/never\n", &show, nullptr, nullptr),
              0);
    EXPECT_NE(std::string(log_()).find("refused: no session to resume"), std::string::npos) << log_();
    Z91_String look;
    look.Assign("given");
    EXPECT_EQ(
        Z91_ToolEditModel(TemplateText("QevZ91RhoSimpleCalc.mdl").c_str(), modelFile.c_str(), nullptr, 1, &newModel,
                          nullptr, nullptr, nullptr, nullptr, "", nullptr, "Block=sys/never\n", &show, nullptr, &look),
        1)
        << "the answer is still there";
    EXPECT_STREQ(look.Text(), "given") << "an answer without an appearance keeps the one given";
}

// An accepted edit whose text the model file could not hold is no edit: the answer becomes 0.
TEST_F(ToolLibraryTest, AnAcceptedEditOfATextNoModelFileCanHoldIsRefused) {
    const std::string templateText = TemplateText("QevZ91RhoSimpleCalc.mdl");
    const std::string modelFile = *Render(templateText, {tabulator9::DefaultModelText});
    const std::size_t most = std::size_t{16} << 20;
    struct Case {
        const char* label;
        // The doubled backslashes matter: a real line feed would end the script line, and the
        // escaped form becomes a carriage return or a line feed only inside the tool, after the
        // script was accepted.
        std::string text;  // escaped as the script takes it
        const char* refusal;
    };
    // The last text is exactly 16 MiB by itself. Only with the template and the markers around it
    // does the file pass the limit, so the check has to look at the finished file.
    const Case cases[] = {
        {"a carriage return", "V a V 1\\x0D\\nF", "the model text holds a carriage return"},
        {"a marker line", "V a V 1\\n//@Z91 END 0", "the model text holds a marker line"},
        {"a model file of more than 16 MiB", std::string(most, 'V'), "more than 16 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        host::SetToolScript("[answer]\nresult = 1\ntext = " + c.text + "\n");
        Z91_String newModel;
        KivHandle show = 0;
        EXPECT_EQ(Z91_ToolEditModel(templateText.c_str(), modelFile.c_str(), nullptr, 1, &newModel, nullptr, nullptr,
                                    nullptr, nullptr, "", nullptr, "Block=sys/calc\n", &show, nullptr, nullptr),
                  0);
        EXPECT_STREQ(newModel.Text(), "");
        EXPECT_NE(std::string(log_()).find(c.refusal), std::string::npos);
    }
}

// A request is read only as far as its own counts go, its outputs are released whole, and it
// writes no file but a model file, whichever path it names.
TEST_F(ToolLibraryTest, RawRequestsAreReadOnlyAsFarAsTheirCountsAndWriteOnlyModelFiles) {
    // The array has a single element, matching inputCount, so a tool that looked for the model
    // text at index 1 would read past its end.
    const std::vector<const char*> inputs = {""};  // a description request with its template only
    ToolRequest request{};
    request.size = sizeof request;
    request.command = ToolCmdDescribeModel;
    request.inputCount = 1;
    request.inputs = inputs.data();
    // The call returns 1 when the request reached the tool, while request.result is the tool's own
    // answer. The two can differ: the refused write below gives 1 and 0.
    EXPECT_EQ(kivExecToolExt(0, "ProcessVarAndFunc", "$DLL$\\Z91.dll", &request), 1);
    EXPECT_EQ(request.result, 1);
    // Four outputs come back even for an empty template: function, inputs, arguments and name.
    EXPECT_EQ(request.outputCount, 4);
    // The outputs are released through the host's own call, which also clears the pointer and the
    // count, so nothing can use them again.
    EXPECT_EQ(kivClearExecToolExtResults(&request), 1);
    EXPECT_EQ(request.outputs, nullptr);
    EXPECT_EQ(request.outputCount, 0);

    const std::string other = (folder_.Path() / "notes.txt").string();
    // The raw request carries the path of the model file as its second input and no block, so a
    // check of the block's model path alone would not stop this write.
    const std::vector<const char*> rewrite = {TableTemplate, other.c_str(), "V a V 1"};
    ToolRequest set{};
    set.size = sizeof set;
    set.command = ToolCmdSetFunction;
    set.inputCount = 3;
    set.inputs = rewrite.data();
    EXPECT_EQ(kivExecToolExt(0, "ProcessVarAndFunc", "$DLL$\\Z91.dll", &set), 1);
    EXPECT_EQ(set.result, 0);
    EXPECT_FALSE(fs::exists(other));
}

}  // namespace

namespace {

// A model file holds at most 16 MiB: a function that would make it larger is refused, the model
// file stays as it was, and the user is told; one that makes it exactly 16 MiB is written.
TEST_F(ToolLibraryTest, AModelFileGrowsToSixteenMebibytesAndNoFurther) {
    const std::string templateText = TemplateText("QevZ91RhoTableCalc.mdl");
    // The size of a file whose one function is empty, which is everything except the text. A text
    // without line feeds needs no further "//|", so one of n bytes makes the file exactly around +
    // n bytes long.
    const std::size_t around = Render(templateText, {""})->size();
    const std::size_t most = std::size_t{16} << 20;
    ASSERT_EQ(Z91_ToolSetFunction(Block, TableTemplate, 0, "V a V 1"), 1);
    const std::string before = ReadText(modelPath_);
    // One byte over: around + (most - around + 1) is 16777217, with the limit at 16777216.
    const std::string tooLong(most - around + 1, 'V');
    // Earlier message boxes are dropped, so the count of 1 below belongs to the refused call
    // alone.
    host::Host::Instance().ClearRecords();
    EXPECT_EQ(Z91_ToolSetFunction(Block, TableTemplate, 0, tooLong.c_str()), 0);
    EXPECT_EQ(ReadText(modelPath_), before);
    EXPECT_EQ(Entries(), std::set<std::string>{"block.mdl"});
    ASSERT_EQ(host::Host::Instance().MessageBoxes().size(), 1u);
    EXPECT_NE(host::Host::Instance().MessageBoxes()[0].text.find("more than 16 MiB"), std::string::npos);

    const std::string longest(most - around, 'V');
    EXPECT_EQ(Z91_ToolSetFunction(Block, TableTemplate, 0, longest.c_str()), 1);
    EXPECT_EQ(fs::file_size(modelPath_), most);
}

}  // namespace
