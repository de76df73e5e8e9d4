// The table calculator's setup window, shown for a block of the host with a model file of its own:
// the fields it opens with, what the scripted user's OK or cancel leaves in the block's settings
// and model file, the function editor and the go-to-block request through the tool, and the
// messages of the cases where the window cannot do its work.
#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "abi/HostMeanings.h"
#include "abi/HostServices.h"
#include "host/BlockDescription.h"
#include "host/CallLog.h"
#include "host/Host.h"
#include "host/LanguageModule.h"
#include "host/PathRoots.h"
#include "host/ServicesForms.h"
#include "host/ServicesModels.h"
#include "host/ServicesTools.h"
#include "models/TableCalc/SetupDialog.h"
#include "platform/WinFile.h"
#include "plugins/tabulator9/DefaultModelText.h"
#include "support/presentation/Z91Language.h"
#include "tests/HostFixture.h"
#include "tests/ScratchFolder.h"
#include "tests/unit/support/FakeTool.h"
#include "tool/ModelFileFormat.h"

namespace {

namespace fs = std::filesystem;
using Script = std::vector<std::string>;
using Fields = std::vector<std::vector<int32_t>>;

constexpr int32_t ModelId = 21;
constexpr int32_t ModuleId = 31;
// The index of FuncIn in the fixture block's description, where Start is 0. The setup target and
// the link from a function source both use it, so it has to follow any reordering there.
constexpr int32_t FuncInNumber = 1;
// ShowSetup presets the result with this value. OK gives 1 and cancel gives 0, so finding -7
// afterwards proves that the setup returned without writing a result.
constexpr int32_t Untouched = -7;
// The unexpanded name, as the template error message quotes it; the tests compare that message
// with the placeholder still in it.
constexpr const char* TemplateName = "$KIVINCLUDE$\\KivZ91Rho\\QevZ91RhoTableCalc.mdl";

// A hex escape in a literal takes in all the hex digits that follow it. A digit or a letter from a
// to f added directly after one of these escapes would change the character, so the literal has to
// be split there.
const std::string WindowTitle = "\xD4\xEE\xF0\xEC\xE8\xF0\xEE\xE2\xE0\xED\xE8\xE5 \xF2\xE0\xE1\xEB\xE8\xF6";
const std::string ArgumentsPrefix =
    "\xCF\xE5\xF0\xE5\xE1\xE8\xF0\xE0\xE5\xEC\xFB\xE5 \xEF\xE0\xF0\xE0\xEC\xE5\xF2\xF0\xFB:";
const std::string InputsPrefix =
    "\xC2\xF5\xEE\xE4\xFB \xE1\xEB\xEE\xEA\xE0 (\xF1\xF2\xE0\xF6\xE8\xEE\xED\xE0\xF0\xED\xFB\xE5 "
    "\xEF\xE0\xF0\xE0\xEC\xE5\xF2\xF0\xFB):";
// tabulator9's function as the tool describes it.
const std::string FunctionName = "\xD1\xE8\xED\xF3\xF1 x";
// The model text separates the function's lines with '|', while the window shows them separated by
// CR LF.
const std::string FunctionText = "if (y>x) return -a*(y-x)+k*x;\r\nreturn -b*(x-y)+k*x;";
// Swaps one letter: the ten characters "|return -b" become "|return -c". The search has to
// succeed, because replace throws when given npos as a position, and here that would happen during
// static initialisation, before any test runs.
const std::string ChangedModelText =
    std::string(tabulator9::DefaultModelText)
        .replace(std::string(tabulator9::DefaultModelText).find("|return -b"), 10, "|return -c");

// Fields 1-3 and 1000-1003 and the hidden texts, in the order they are added: tab, id, kind, width.
const Fields FunctionAndCalcFields = {{1, 2005, 13, 0}, {1, 2006, 13, 0},  {1, 2000, 13, 0},  {1, 2001, 13, 0},
                                      {1, 2002, 13, 0}, {1, 2003, 13, 0},  {1, 1000, 9, 500}, {1, 1001, 10, 80},
                                      {1, 1002, 10, 0}, {1, 1003, 16, 80}, {2, 1, 3, 80},     {2, 3, 776, 80},
                                      {2, 2, 0, 80}};

// Reads the same file that the plug-in finds through the include root set in SetUp, so expected
// values follow changes to the template.
std::string TemplateText() {
    return ReadText(fs::path(KIV_SOURCE_DIR) / "tool/include/KivZ91Rho/QevZ91RhoTableCalc.mdl");
}

// Expected files are made by the tool's own formatter, not kept as a copy. A template that cannot
// be rendered gives the marker text, which is easy to recognise in a failed comparison.
std::string ModelFile(const std::string& modelText) {
    return z91tool::Render(TemplateText(), {modelText}).value_or("<not rendered>");
}

// A tool script value: the escapes the script reads back into the text.
std::string Escaped(const std::string& text) {
    // A newline would end the script line, and a backslash would start an escape, so both are
    // doubled into two characters. Bytes from 0x80 up become four characters: 0xD4 is written as
    // \xd4.
    std::string out;
    for (const char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\\')
            out += "\\\\";
        else if (static_cast<unsigned char>(c) >= 0x80) {
            static const char digits[] = "0123456789abcdef";
            out += "\\x";
            // The cast matters where char is signed: shifting a negative value would give an index
            // outside the digits.
            out += digits[static_cast<unsigned char>(c) >> 4];
            out += digits[static_cast<unsigned char>(c) & 15];
        } else
            out += c;
    }
    return out;
}

// Gives each test a block named "tab" whose model file lies in a scratch folder. The settings are
// members which ShowSetup lends to the plug-in, so what one window leaves in them is what the next
// window of the same test starts from. Tests that loop over cases therefore set the members again
// before each window.
class TableCalcSetupTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        platform::filetest::Reset();
        // The first root is where the tool library is found and the third is where the template is
        // looked up. Tests that swap the tool or hide the template call this again with one of the
        // two changed.
        ASSERT_TRUE(host::SetPathRoots({KIV_PLUGIN_DIR, "", KIV_SOURCE_DIR "/tool/include", ""}));
        using host::Direction;
        host::BlockDescription description;
        description.model = "Tab";
        description.variables = {{"Start", "S", Direction::Output}, {"FuncIn", "C", Direction::Input}};
        block_ = &host::Host::Instance().CreateBareBlock(description, "tab");
        // Start comes first in the description above; the index and the address must name the same
        // variable, or Start() would read something the setup never sets.
        start_.varIndex = 0;
        start_.valueAddress = block_->VariableAddress(0);
        modelPath_ = (scratch_.Path() / "tab.mdl").string();
        host::SetBlockModel(block_->handle, {ModelId, modelPath_, ModuleId});
        host::SetModelModule(ModuleId, "rebuild", "tab");
        scratch_.Write("tab.mdl", ModelFile(tabulator9::DefaultModelText));
        trText_.Assign("");
        // Taken once the fixture is ready, so that TearDown's comparison covers just what the test
        // itself did. This makes each test of the fixture a leak check for the language modules
        // that the window loads.
        liveModules_ = host::LiveLanguageModules();
    }
    void TearDown() override {
        EXPECT_EQ(host::LiveLanguageModules(), liveModules_) << "the caption module outlived the setup";
        platform::filetest::Disarm();
        // The fixture owns the text, whether its last value came from a test or from the plug-in,
        // and releases it by hand. Clearing the pointer keeps the member from referring to freed
        // memory.
        kivFree(trText_.text);
        trText_.text = nullptr;
        if (fakeTool_ != nullptr) dlclose(fakeTool_);
        HostFixture::TearDown();
    }

    // Opens the window, plays the script on it and returns the setup's result. A line has the form
    // "int id = number", "set id = text", "event id", "ok" or "cancel", and an id may carry a
    // property, as in "int 3.2 = 0", which unchecks the wait. A line that does not parse fails the
    // test, but the window is still shown.
    int32_t ShowSetup(const Script& script) {
        std::vector<host::FormAction> actions;
        for (const std::string& line : script) {
            host::FormAction action;
            std::string error;
            EXPECT_TRUE(host::ParseFormAction(line, action, error)) << line << ": " << error;
            actions.push_back(action);
        }
        // Queued beforehand, because TableCalcSetup returns only once the window is closed and
        // leaves the test no chance to act on it in between.
        host::ScriptFormActions(actions);
        // The initialisers are matched by position. Several neighbours are of type int32_t, so a
        // swapped pair would compile and make the tests check the wrong setting.
        TableCalcSetupTarget target{&block_->record, FuncInNumber,  tactcount_, noautostart_, startCycles_, trParams_,
                                    trText_,         recalcNeeded_, start_,     appearance_,  "Title",      "program"};
        int32_t result = Untouched;
        TableCalcSetup(target, &result);
        return result;
    }
    // The stand-in tool answers edit requests from this script.
    static void ToolAnswers(const std::string& script) { host::SetToolScript(script); }
    // "command N paramA M" of each request the stand-in tool took since its last script.
    static std::vector<std::string> ToolRequests() {
        // Opening a library that is already loaded yields the same instance with the same static
        // data, so the log read here is the one that the plug-in's requests went into.
        void* tool = dlopen(KIV_PLUGIN_DIR "/Z91.so", RTLD_NOW | RTLD_LOCAL);
        if (tool == nullptr) return {"<no tool>"};
        const auto log = reinterpret_cast<const char* (*)()>(dlsym(tool, "Z91ToolLog"));
        std::vector<std::string> requests;
        // The stream takes a copy of the log, and the requests are strings of their own, so
        // nothing refers to the library's memory after dlclose. A library without the log function
        // gives an empty list.
        std::istringstream lines(log != nullptr ? log() : "");
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string word, head;
            for (int i = 0; i < 4 && words >> word; ++i) head += (i == 0 ? "" : " ") + word;
            requests.push_back(head);
        }
        dlclose(tool);
        return requests;
    }
    // The fake tool gives every request the same answer, including outputs the stand-in never gives.
    void UseFakeTool(const std::vector<std::optional<std::string>>& outputs, int32_t result = 1) {
        // Points the plug-in at the fake tool's folder. The test then opens the same file, so that
        // the answer set below reaches the instance which the plug-in will use. Call this before
        // ShowSetup, since the window asks the tool to describe the function as it opens.
        ASSERT_TRUE(host::SetPathRoots({KIV_FAKE_TOOL_DIR, "", KIV_SOURCE_DIR "/tool/include", ""}));
        fakeTool_ = dlopen(KIV_FAKE_TOOL_DIR "/Z91.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(fakeTool_, nullptr) << dlerror();
        auto set = reinterpret_cast<FakeToolSetFunction>(dlsym(fakeTool_, "FakeToolSet"));
        ASSERT_NE(set, nullptr);
        FakeToolAnswer answer;
        answer.result = result;
        answer.outputs = outputs;
        set(&answer);
    }

    // The host keeps the record of a form after it closes, which is what lets tests read fields
    // once ShowSetup has returned. There must be at least one record, so a test in which no window
    // was made checks Forms() instead.
    static const host::FormRecord& Window() { return host::Forms().back(); }
    static std::string Value(int32_t id, int32_t property = FORM_PROPERTY_VALUE) {
        return host::FormText(Window().handle, id, property);
    }
    static Fields FieldsOf(const host::FormRecord& window) {
        Fields fields;
        for (const host::FieldRecord& f : window.fields) fields.push_back({f.tab, f.id, f.kind, f.width});
        return fields;
    }
    // An absent field gives a marker, which keeps it distinct from a field whose caption is empty.
    static std::string Caption(int32_t id) {
        for (const host::FieldRecord& f : Window().fields)
            if (f.id == id) return f.caption;
        return "<no field>";
    }
    // Collects the texts and on the way checks that each box carries the window's title, so tests
    // that compare texts need no separate check of the caption.
    static std::vector<std::string> Boxes() {
        std::vector<std::string> texts;
        for (const host::MessageBoxRecord& box : host::Host::Instance().MessageBoxes()) {
            texts.push_back(box.text);
            EXPECT_EQ(box.caption, WindowTitle) << box.text;
        }
        return texts;
    }
    static std::vector<int32_t> BoxFlags() {
        std::vector<int32_t> flags;
        for (const host::MessageBoxRecord& box : host::Host::Instance().MessageBoxes()) flags.push_back(box.flags);
        return flags;
    }
    // The arguments after the handle of the first call of a service.
    static std::vector<std::string> Call(const std::string& name) {
        // The handle is dropped because it differs from window to window. The log is searched from
        // the start, so a test that shows several windows clears it before each one; the call
        // looked for must have at least one argument.
        for (const host::ServiceCall& call : host::CallLog::Instance().Calls())
            if (call.name == name) return std::vector<std::string>(call.args.begin() + 1, call.args.end());
        return {"<not called>"};
    }
    // Counts pending host commands of whatever kind, so an expected 0 also rules out commands
    // other than a rebuild.
    static std::size_t Rebuilds() { return host::TakePendingCommands().size(); }
    uint8_t Start() const { return start_.Get(); }
    std::string ModelOnDisk() const { return scratch_.Read("tab.mdl"); }
    // The backup lies beside the model file under the same name, with the extension res.
    bool HasBackup() const { return fs::exists(scratch_.Path() / "tab.res"); }
    // Feeds the block's FuncIn from a relay plug-in's FuncOut, which makes the window treat the
    // function as supplied from outside. The source is found again by its name when a test wants
    // the block free.
    void LinkFunctionSource() {
        host::Host& host = host::Host::Instance();
        host::HostBlock& source = host.CreateBlock(host.LoadPlugin(KIV_PLUGIN_DIR "/relay.so"), "source");
        host.AddLink(source.handle, *source.description.Find("FuncOut"), block_->handle, FuncInNumber);
    }

    host::HostBlock* block_ = nullptr;
    ScratchFolder scratch_;
    std::string modelPath_;
    // The opening test expects 1000 points and a wait of 20 in the fields, and other tests take
    // 1000 as the untouched setting, so these starting values are part of their expectations.
    int32_t tactcount_ = 1000;
    int32_t noautostart_ = 0;
    int32_t startCycles_ = 20;
    int32_t trParams_ = 0;
    int32_t recalcNeeded_ = 0;
    DynStringVariable trText_;
    SignalVariable start_;
    bool appearance_ = false;

private:
    std::size_t liveModules_ = 0;
    void* fakeTool_ = nullptr;
};

TEST_F(TableCalcSetupTest, TheWindowOpensWithItsFieldsInOrderAndTheBlocksFunction) {
    const std::string editable =
        "\xD4\xF3\xED\xEA\xF6\xE8\xFF (\xED\xE0\xE6\xEC\xE8\xF2\xE5 \"\xC8\xE7\xEC\xE5\xED\xE8\xF2\xFC "
        "\xF4\xF3\xED\xEA\xF6\xE8\xFE...\" \xE4\xEB\xFF \xF0\xE5\xE4\xE0\xEA\xF2\xE8\xF0\xEE\xE2\xE0\xED\xE8\xFF):";
    const std::string connected =
        "\xD4\xF3\xED\xEA\xF6\xE8\xFF (\xEF\xF0\xE8\xED\xE8\xEC\xE0\xE5\xF2\xF1\xFF \xEF\xEE \xF1\xE2\xFF\xE7\xE8):";
    const std::string editButton =
        "\xC8\xE7\xEC\xE5\xED\xE8\xF2\xFC \xF4\xF3\xED\xEA\xF6\xE8\xFE \xE8 \xEF\xE5\xF0\xE5\xEC\xE5\xED\xED\xFB\xE5 "
        "\xE1\xEB\xEE\xEA\xE0";
    const std::string variablesButton =
        "\xC8\xE7\xEC\xE5\xED\xE8\xF2\xFC \xEF\xE5\xF0\xE5\xEC\xE5\xED\xED\xFB\xE5 \xE1\xEB\xEE\xEA\xE0";
    struct Case {
        const char* label;
        bool linked;
        bool appearance;
        std::string textCaption;
        std::string button;
        std::string funcConnected;
        std::size_t tabs;
    };
    const Case cases[] = {
        {"a free block", false, false, editable, editButton, "", 2},
        {"a block fed by a function source", true, false, connected, variablesButton, "0", 2},
        {"with the appearance feature", false, true, editable, editButton, "", 3},
    };
    // Both halves come from the tool's description of the function: x is the swept argument and
    // the remaining names are the block's inputs.
    const std::string summary = ArgumentsPrefix + " x.\n" + InputsPrefix + " y, a, b, c, k.";
    for (const Case& c : cases) {
        if (c.linked) LinkFunctionSource();
        appearance_ = c.appearance;
        // Without this, Call would find the help button of the first case's window and the later
        // cases would prove nothing.
        host::CallLog::Instance().Clear();
        EXPECT_EQ(ShowSetup({"cancel"}), 0) << c.label;
        EXPECT_EQ(Window().title, WindowTitle);
        EXPECT_EQ(Call("kivFORMHelpButton"), (std::vector<std::string>{"5", "Blocks\\Z91.ui", "Z91RhoTableCalc"}));
        Fields fields = FieldsOf(Window());
        // The appearance tab adds nine fields after the usual 13, giving 22. Cutting the list back
        // to 13 lets one comparison serve the three cases and shows that the extra fields do not
        // disturb the order of the others.
        ASSERT_EQ(fields.size(), FunctionAndCalcFields.size() + (c.appearance ? 9u : 0u)) << c.label;
        fields.resize(FunctionAndCalcFields.size());
        EXPECT_EQ(fields, FunctionAndCalcFields) << c.label;
        ASSERT_EQ(Window().tabs.size(), c.tabs) << c.label;
        EXPECT_EQ(Window().tabs[0], std::make_pair(1, std::string("\xD4\xF3\xED\xEA\xF6\xE8\xFF")));
        EXPECT_EQ(Window().tabs[1], std::make_pair(2, std::string("\xC2\xFB\xF7\xE8\xF1\xEB\xE5\xED\xE8\xFF")));
        if (c.appearance) {
            EXPECT_EQ(Window().tabs[2].first, 3);
        }

        EXPECT_EQ(Caption(1001), c.textCaption) << c.label;
        // The two hidden texts carry the summary's prefixes as values, not as captions; both
        // values are checked below.
        EXPECT_EQ(Caption(2005), "");
        EXPECT_EQ(Value(1003), c.button) << c.label;
        // This hidden text is empty for a free block and holds "0" for a linked one.
        EXPECT_EQ(Value(2002), c.funcConnected) << c.label;
        EXPECT_EQ(Value(2000), TemplateText());
        EXPECT_EQ(Value(2001), ModelFile(tabulator9::DefaultModelText));
        EXPECT_EQ(Value(2003), "Block=tab\nFuncIn=1\n");
        EXPECT_EQ(Value(2005), ArgumentsPrefix);
        EXPECT_EQ(Value(2006), InputsPrefix);
        EXPECT_EQ(Value(1000), FunctionName);
        EXPECT_EQ(Value(1001), FunctionText);
        EXPECT_EQ(Value(1002), summary);
        // The values 20 and 1000 are the fixture's startCycles_ and tactcount_. The wait is
        // checked because 20 is above zero, yet disabled because noautostart_ is 0; the two
        // properties are independent.
        const struct {
            int32_t id, property;
            const char* value;
        } properties[] = {
            {1001, FORM_PROPERTY_HEIGHT, "144"}, {1001, FORM_PROPERTY_WRAP, "1"}, {1001, FORM_PROPERTY_MULTI_LINE, "1"},
            {1002, FORM_PROPERTY_HEIGHT, "80"},  {1002, FORM_PROPERTY_WRAP, "1"}, {1, FORM_PROPERTY_VALUE, "0"},
            {3, FORM_PROPERTY_LIMITS_ON, "1"},   {3, FORM_PROPERTY_MINIMUM, "1"}, {3, FORM_PROPERTY_MAXIMUM, "1000"},
            {3, FORM_PROPERTY_VALUE, "20"},      {3, FORM_PROPERTY_CHECK, "1"},   {3, FORM_PROPERTY_ENABLED, "0"},
            {2, FORM_PROPERTY_VALUE, "1000"}};
        for (const auto& p : properties) EXPECT_EQ(Value(p.id, p.property), p.value) << c.label << " " << p.id;
        EXPECT_EQ(Value(2004), "") << "the go-to value is no field";
        // Removing the source frees FuncIn again, which the next case relies on when it expects an
        // editable function.
        if (c.linked) host::Host::Instance().DestroyBlock(host::Host::Instance().FindBlock("source")->handle);
    }
    EXPECT_TRUE(Boxes().empty());
}

// OK gives 1 and requests a recalculation; cancel gives 0 and leaves the request as it was. In
// both cases Start is raised when a recalculation is then due, unless the block's no-start flag
// forbids it. So cancelling with one pending still sets Start to 1, while cancelling with none
// leaves it at 0. An empty script acts as OK.
TEST_F(TableCalcSetupTest, OkAppliesTheWindowAndCancelChangesNothingSaved) {
    struct Case {
        const char* label;
        Script script;
        int32_t recalcBefore;
        uint32_t flags;
        int32_t result;
        uint8_t start;
        int32_t recalcAfter;
    };
    const Case cases[] = {
        {"OK without a change", {"ok"}, 0, 0, 1, 1, 1},
        {"OK on a block that must not start", {"ok"}, 0, BLOCK_FLAG_NO_START, 1, 0, 1},
        {"a script that runs out confirms", {}, 0, 0, 1, 1, 1},
        {"cancel", {"cancel"}, 0, 0, 0, 0, 0},
        {"cancel with a recalculation pending", {"cancel"}, 1, 0, 0, 1, 1},
        {"cancel, pending, must not start", {"cancel"}, 1, BLOCK_FLAG_NO_START, 0, 0, 1},
        {"cancel after changing every field",
         {"int 1 = 1", "int 2 = 5", "int 3 = 9", "int 3.2 = 0", "set 2001 = other text", "cancel"},
         0,
         0,
         0,
         0,
         0},
    };
    const std::string model = ModelOnDisk();
    for (const Case& c : cases) {
        tactcount_ = 300;
        noautostart_ = 0;
        startCycles_ = 4;
        recalcNeeded_ = c.recalcBefore;
        block_->record.flags = c.flags;
        // The plug-in raises Start, so a value left from the previous case would hide a case that
        // fails to.
        start_.Set(0);
        EXPECT_EQ(ShowSetup(c.script), c.result) << c.label;
        EXPECT_EQ(Start(), c.start) << c.label;
        EXPECT_EQ(recalcNeeded_, c.recalcAfter) << c.label;
        EXPECT_EQ(block_->record.flags, c.flags) << c.label;
        // Holds for OK as well as cancel: the values shown are written back unchanged. The wait of
        // 4 lies inside the field's limits of 1 to 1000, so clamping does not alter it.
        EXPECT_EQ((std::vector<int32_t>{tactcount_, noautostart_, startCycles_}), (std::vector<int32_t>{300, 0, 4}))
            << c.label;
        // OK on an unchanged text leaves the file alone, makes no backup and asks for no rebuild;
        // even the case that edits the model field writes nothing, because it ends in cancel.
        EXPECT_EQ(ModelOnDisk(), model) << c.label;
        EXPECT_FALSE(HasBackup()) << c.label;
        EXPECT_EQ(Rebuilds(), 0u) << c.label;
        EXPECT_TRUE(Window().shown);
    }
    EXPECT_TRUE(Boxes().empty());
}

// Shows how each field maps to its setting. The mode is reduced to 0 or 1, so 5 is stored as 1.
// The points are stored as typed, even 0 or -5. The wait is held between 1 and 1000, so 5000
// becomes 1000 and -4 becomes 1, but an unchecked wait is stored as 0 whatever number the field
// shows.
TEST_F(TableCalcSetupTest, OkTakesTheSettingsFromTheCalculationTab) {
    struct Case {
        const char* label;
        Script script;
        int32_t tactcount, noautostart, startCycles;
    };
    const Case cases[] = {
        {"command mode, points and a wait", {"int 1 = 1", "int 2 = 500", "int 3 = 7", "ok"}, 500, 1, 7},
        {"any non-zero check is command mode", {"int 1 = 5", "ok"}, 1000, 1, 20},
        {"an unchecked wait stores none", {"int 3 = 7", "int 3.2 = 0", "ok"}, 1000, 0, 0},
        {"no points per step is stored as given", {"int 2 = 0", "ok"}, 0, 0, 20},
        {"negative points per step are stored as given", {"int 2 = -5", "ok"}, -5, 0, 20},
        {"the most points the host holds", {"int 2 = 2147483647", "ok"}, 2147483647, 0, 20},
        // The window holds the wait inside the limits the plug-in set for the field, 1 to 1000.
        {"a wait above the most", {"int 3 = 5000", "ok"}, 1000, 0, 1000},
        {"a wait typed above the most", {"set 3 = 5000", "ok"}, 1000, 0, 1000},
        {"a wait below the least", {"int 3 = -4", "ok"}, 1000, 0, 1},
    };
    for (const Case& c : cases) {
        // The previous case's OK has changed these members, and each script sets only some of the
        // fields; the others have to start from known values.
        tactcount_ = 1000;
        noautostart_ = 0;
        startCycles_ = 20;
        EXPECT_EQ(ShowSetup(c.script), 1) << c.label;
        EXPECT_EQ((std::vector<int32_t>{tactcount_, noautostart_, startCycles_}),
                  (std::vector<int32_t>{c.tactcount, c.noautostart, c.startCycles}))
            << c.label;
    }
    // A saved wait beyond the limits is shown, and kept on OK, as the most the field takes.
    startCycles_ = 5000;
    EXPECT_EQ(ShowSetup({"ok"}), 1);
    EXPECT_EQ(startCycles_, 1000);
    // What an earlier window or a saved text left: no wait shows the default wait, unchecked.
    for (const int32_t stored : {0, -3}) {
        startCycles_ = stored;
        tactcount_ = 250;
        ShowSetup({"cancel"});
        // The field shows 20 so that checking it offers a usable wait. That number belongs to the
        // display alone: after cancel the stored 0 or -3 is still there.
        EXPECT_EQ(Value(3), "20") << stored;
        EXPECT_EQ(Value(3, FORM_PROPERTY_CHECK), "0") << stored;
        EXPECT_EQ(Value(2), "250");
        EXPECT_EQ(startCycles_, stored);
    }
}

// The wait field follows the mode field both when the window opens and after each change to it.
// Switching to 1 and back to 0 leaves it disabled, which shows that the last change decides and
// not the saved setting.
TEST_F(TableCalcSetupTest, TheWaitCyclesAreUsableOnlyInCommandMode) {
    struct Case {
        int32_t noautostart;
        Script script;
        const char* enabled;
    };
    const Case cases[] = {
        {0, {"cancel"}, "0"},
        {1, {"cancel"}, "1"},
        {0, {"int 1 = 1", "cancel"}, "1"},
        {1, {"int 1 = 0", "cancel"}, "0"},
        {0, {"int 1 = 1", "int 1 = 0", "cancel"}, "0"},
    };
    for (const Case& c : cases) {
        noautostart_ = c.noautostart;
        ShowSetup(c.script);
        EXPECT_EQ(Value(3, FORM_PROPERTY_ENABLED), c.enabled) << c.noautostart << " " << c.script.size();
    }
}

// The summary is put together from the parts that the tool reports. A newline appears only between
// two parts, so "x" with "a, b" gives two lines while "a" alone gives one line without a break. An
// empty output and an absent one both count as nothing found.
TEST_F(TableCalcSetupTest, TheSummaryNamesWhatTheToolFoundInTheFunction) {
    struct Case {
        const char* label;
        std::optional<std::string> arguments, inputs;
        std::string summary;
    };
    const Case cases[] = {
        {"both", "x", "a, b", ArgumentsPrefix + " x.\n" + InputsPrefix + " a, b."},
        {"only inputs", "", "a", InputsPrefix + " a."},
        {"only the argument", "t", std::nullopt, ArgumentsPrefix + " t."},
        {"neither", std::nullopt, "", ""},
    };
    for (const Case& c : cases) {
        // The outputs are positional: function text, inputs, arguments, name. Inputs come before
        // arguments here, the reverse of their order in the summary.
        UseFakeTool({"f(x)", c.inputs, c.arguments, "name"});
        ShowSetup({"cancel"});
        EXPECT_EQ(Value(1002), c.summary) << c.label;
        EXPECT_EQ(Value(1000), "name") << c.label;
        EXPECT_EQ(Value(1001), "f(x)") << c.label;
    }
    // Three outputs instead of four: the name is absent, so the two texts that did arrive are not
    // shown either.
    UseFakeTool({"f(x)", "a", "x"});
    ShowSetup({"cancel"});
    EXPECT_EQ((std::vector<std::string>{Value(1000), Value(1001), Value(1002)}), (std::vector<std::string>{"", "", ""}))
        << "a tool that does not describe the whole function leaves the fields empty";
}

// Typing "typed" into the name field serves as a probe. A refresh puts the function's name back
// over it, so a surviving "typed" proves that the window was not refreshed. That is expected when
// the editor returns no new text, and also when its result is 0 even though a text comes with it.
TEST_F(TableCalcSetupTest, TheFunctionEditorRefreshesTheWindowOnlyForANewText) {
    const std::string changedFile = ModelFile(ChangedModelText);
    const std::string changedText = "if (y>x) return -a*(y-x)+k*x;\r\nreturn -c*(x-y)+k*x;";
    struct Case {
        const char* label;
        std::string answers;
        Script script;
        std::string modelField, functionField, nameField;
        std::vector<std::string> requests;
    };
    // The request made as the window opens. It uses up none of the scripted answers, so the first
    // [answer] belongs to the first edit.
    const std::string describe = "command 1 paramA 0";
    // Sent by event 2. Event 5 sends command 7 instead, and in the last case it takes the second
    // scripted answer after the first edit was cancelled.
    const std::string edit = "command 0 paramA 1";
    const std::string original = ModelFile(tabulator9::DefaultModelText);
    const Case cases[] = {
        {"the same text",
         "[answer]\nresult = 1\n",
         {"set 1000 = typed", "event 2", "cancel"},
         original,
         FunctionText,
         "typed",
         {describe, edit}},
        {"a new text",
         "[answer]\nresult = 1\ntext = " + Escaped(ChangedModelText) + "\n",
         {"set 1000 = typed", "event 2", "cancel"},
         changedFile,
         changedText,
         FunctionName,
         {describe, edit}},
        {"an edit cancelled in the editor",
         "[answer]\nresult = 0\ntext = " + Escaped(ChangedModelText) + "\n",
         {"set 1000 = typed", "event 2", "cancel"},
         original,
         FunctionText,
         "typed",
         {describe, edit}},
        {"without template, resuming the session",
         "[answer]\nresult = 0\n[answer]\nresult = 1\ntext = " + Escaped(ChangedModelText) + "\n",
         {"event 2", "event 5", "cancel"},
         changedFile,
         changedText,
         FunctionName,
         {describe, edit, "command 7 paramA 0"}},
    };
    for (const Case& c : cases) {
        ToolAnswers(c.answers);
        host::CallLog::Instance().Clear();
        EXPECT_EQ(ShowSetup(c.script), 0) << c.label;
        EXPECT_EQ(Value(2001), c.modelField) << c.label;
        EXPECT_EQ(Value(1001), c.functionField) << c.label;
        EXPECT_EQ(Value(1000), c.nameField) << c.label;
        EXPECT_EQ(host::CallLog::Instance().Count("kivCommandObjectEx"), 0u) << c.label;
        // One describe request is expected even where the text changed: the refreshed fields come
        // from the edit's own answer, with no second question to the tool.
        EXPECT_EQ(ToolRequests(), c.requests) << c.label;
    }
    EXPECT_EQ(ModelOnDisk(), original) << "a cancelled window writes nothing";
    EXPECT_EQ(Rebuilds(), 0u);
}

// The complete path of a successful edit: the old text goes to the backup, the new one to the
// model file, and one rebuild command is left for the host. The other settings of the window are
// applied in the same OK.
TEST_F(TableCalcSetupTest, AChangedFunctionIsWrittenAfterABackupAndRebuilt) {
    const std::string original = ModelOnDisk();
    ToolAnswers("[answer]\nresult = 1\ntext = " + Escaped(ChangedModelText) + "\n");
    EXPECT_EQ(ShowSetup({"event 2", "int 2 = 40", "ok"}), 1);
    EXPECT_EQ(ModelOnDisk(), ModelFile(ChangedModelText));
    EXPECT_EQ(scratch_.Read("tab.res"), original);
    const std::vector<host::HostCommand> commands = host::TakePendingCommands();
    // An ASSERT, because the lines below index the first command.
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].command, 9);
    EXPECT_EQ(commands[0].flag, 1);
    // The two strings given to SetModelModule in SetUp, joined by a newline.
    EXPECT_EQ(commands[0].text, "rebuild\ntab");
    EXPECT_EQ(commands[0].name, modelPath_);
    EXPECT_EQ(tactcount_, 40);
    EXPECT_EQ(Start(), 1);
    EXPECT_TRUE(Boxes().empty());
}

// Two ways for the write not to happen: the disk refuses it, or the text field has been emptied
// and the plug-in declines to store an empty model. Both lead to one error box, an unchanged file
// and no rebuild, while the result is still 1 and the settings are taken.
TEST_F(TableCalcSetupTest, AModelTextThatCannotBeWrittenIsReportedAndNotRebuilt) {
    const std::string writeError =
        "\xCE\xF8\xE8\xE1\xEA\xE0 \xE7\xE0\xEF\xE8\xF1\xE8 \xF2\xE5\xEA\xF1\xF2\xE0 \xEC\xEE\xE4\xE5\xEB\xE8 "
        "\xE1\xEB\xEE\xEA\xE0";
    struct Case {
        const char* label;
        Script script;
        bool diskFault;
    };
    const Case cases[] = {
        {"the disk refuses", {"event 2", "int 2 = 40", "ok"}, true},
        {"an emptied text would wipe the model", {"set 2001 = ", "int 2 = 40", "ok"}, false},
    };
    const std::string original = ModelOnDisk();
    for (const Case& c : cases) {
        // Drops the message boxes of the previous case, since Boxes() reports whatever the host
        // has recorded.
        host::Host::Instance().ClearRecords();
        // Only the first script sends event 2 and takes this answer; the second changes the text
        // field directly.
        ToolAnswers("[answer]\nresult = 1\ntext = " + Escaped(ChangedModelText) + "\n");
        tactcount_ = 1000;
        start_.Set(0);
        // Neither the backup's copy nor the rename that stands in for it.
        if (c.diskFault) {
            platform::filetest::FaultWrite(1, -1);
            platform::filetest::FaultRename(1);
        }
        EXPECT_EQ(ShowSetup(c.script), 1) << c.label;
        // The faults are lifted before the file is read back and before the next case, which must
        // fail through the empty text alone.
        platform::filetest::Reset();
        EXPECT_EQ(Boxes(), std::vector<std::string>{writeError}) << c.label;
        EXPECT_EQ(BoxFlags(), std::vector<int32_t>{MESSAGE_BOX_ERROR}) << c.label;
        EXPECT_EQ(ModelOnDisk(), original) << c.label;
        EXPECT_EQ(Rebuilds(), 0u) << c.label;
        EXPECT_EQ(tactcount_, 40) << c.label << ": the settings are applied all the same";
        EXPECT_EQ(recalcNeeded_, 1) << c.label;
        EXPECT_EQ(Start(), 1) << c.label;
    }
}

// An edit answer of -1 asks to go to a block, and goto holds its handle. The window keeps the
// block's name in 2004, sends itself a command, and on that command finds the block by the name
// and scrolls to it. With handle 0 the name stays empty and no command is sent.
TEST_F(TableCalcSetupTest, GoingToABlockShowsItAfterTheEditorsAnswer) {
    using host::Direction;
    host::BlockDescription description;
    description.model = "Other";
    description.variables = {{"In", "D", Direction::Input}};
    const KivHandle other = host::Host::Instance().CreateBareBlock(description, "other").handle;
    struct Case {
        const char* label;
        KivHandle target;
        std::string value2004;
        std::size_t scrolls;
    };
    const Case cases[] = {
        {"a block to show", other, "other", 1},
        {"no block named", 0, "", 0},
    };
    for (const Case& c : cases) {
        ToolAnswers("[answer]\nresult = -1\ngoto = " + std::to_string(c.target) + "\n");
        host::CallLog::Instance().Clear();
        host::Host::Instance().ClearRecords();
        EXPECT_EQ(ShowSetup({"event 2", "cancel"}), 0) << c.label;
        EXPECT_EQ(host::FormText(Window().handle, 2004, 0), c.value2004) << c.label;
        // The block is shown from the window's command, while the window is still up.
        std::vector<std::string> order;
        const std::string form = std::to_string(Window().handle);
        for (const host::ServiceCall& call : host::CallLog::Instance().Calls()) {
            // Keeps just the calls whose order matters. Deletions are taken only for the window
            // itself, because the setup deletes other objects too, and those would blur the
            // comparison.
            if (call.name == "kivExecToolExt" || call.name == "kivCommandObjectEx" ||
                call.name == "kivBlockByFullName" || call.name == "kivScrollWindowToBlock" ||
                (call.name == "kivDeleteObject" && call.args[0] == form))
                order.push_back(call.name + " " + call.args[0]);
        }
        std::vector<std::string> expected = {"kivExecToolExt 0", "kivExecToolExt 0"};  // describe, edit
        if (c.target != 0) {
            expected.push_back("kivCommandObjectEx " + form);
            expected.push_back("kivBlockByFullName other");
            expected.push_back("kivScrollWindowToBlock " + std::to_string(other));
        }
        // Last in the expected order, so the scroll has to happen before the window is deleted.
        expected.push_back("kivDeleteObject " + form);
        EXPECT_EQ(order, expected) << c.label;
        // One box goes with one scroll, so the scroll count doubles as the expected number of
        // boxes; without a target there is none.
        EXPECT_EQ(host::Host::Instance().MessageBoxes().size(), c.scrolls) << "how to come back to the window";
        EXPECT_EQ(Value(2001), ModelFile(tabulator9::DefaultModelText)) << c.label;
    }
}

// In both cases the setup gives up before a window exists, which differs from a cancel: the result
// is not written, and Start stays 0 although a recalculation is pending, whereas a cancel in that
// state raises it.
TEST_F(TableCalcSetupTest, AnOpenModelEditorOrAWindowThatCannotBeMadeLeavesTheResult) {
    const std::string closeEditor =
        "\xC4\xEB\xFF \xED\xE0\xF1\xF2\xF0\xEE\xE9\xEA\xE8 \xFD\xF2\xEE\xE3\xEE \xE1\xEB\xEE\xEA\xE0 "
        "\xED\xE5\xEE\xE1\xF5\xEE\xE4\xE8\xEC\xEE \xE7\xE0\xEA\xF0\xFB\xF2\xFC \xF0\xE5\xE4\xE0\xEA\xF2\xEE\xF0 "
        "\xE5\xE3\xEE \xEC\xEE\xE4\xE5\xEB\xE8. \xCF\xEE\xE6\xE0\xEB\xF3\xE9\xF1\xF2\xE0, "
        "\xE7\xE0\xEA\xF0\xEE\xE9\xF2\xE5 \xF0\xE5\xE4\xE0\xEA\xF2\xEE\xF0.";
    struct Case {
        const char* label;
        bool editorOpen;
        bool refuseWindow;
        std::vector<std::string> boxes;
        std::vector<KivHandle> editors;
    };
    const Case cases[] = {
        {"the model's editor is open", true, false, {closeEditor}, {block_->handle}},
        {"the host cannot make the window", false, true, {}, {}},
    };
    for (const Case& c : cases) {
        host::Host::Instance().ClearRecords();
        // Editors and forms recorded by the host would carry over from the first case to the
        // second and spoil the checks for empty lists.
        host::ForgetEditors();
        host::ClearForms();
        // Both switches are set in each case, so the second case also closes the editor that the
        // first one declared open.
        host::SetEditorOpen(ModelId, c.editorOpen);
        host::RefuseFormCreation(c.refuseWindow);
        recalcNeeded_ = 1;
        EXPECT_EQ(ShowSetup({"int 2 = 5", "ok"}), Untouched) << c.label;
        EXPECT_EQ(Boxes(), c.boxes) << c.label;
        if (!c.boxes.empty()) {
            EXPECT_EQ(BoxFlags(), std::vector<int32_t>{MESSAGE_BOX_WARNING});
        }
        // With the editor open, the plug-in also asks the host for that editor, naming the block,
        // besides showing the warning.
        EXPECT_EQ(host::OpenedEditors(), c.editors) << c.label;
        EXPECT_TRUE(host::Forms().empty()) << c.label;
        EXPECT_EQ(Start(), 0) << c.label;
        EXPECT_EQ(tactcount_, 1000) << c.label;
    }
}

// A load failure is reported but does not stop the setup: the field concerned stays empty, and OK
// still applies the settings. An empty model file counts as a failed load. When both files fail,
// the model is reported before the template.
TEST_F(TableCalcSetupTest, AMissingModelTextOrTemplateIsReportedAndTheWindowStillOpens) {
    const std::string modelError =
        "\xCE\xF8\xE8\xE1\xEA\xE0 \xE7\xE0\xE3\xF0\xF3\xE7\xEA\xE8 \xF2\xE5\xEA\xF1\xF2\xE0 \xEC\xEE\xE4\xE5\xEB\xE8 "
        "\xE1\xEB\xEE\xEA\xE0";
    const std::string templateError =
        "\xCE\xF8\xE8\xE1\xEA\xE0 \xE7\xE0\xE3\xF0\xF3\xE7\xEA\xE8 \xF8\xE0\xE1\xEB\xEE\xED\xE0 "
        "\xEC\xEE\xE4\xE5\xEB\xE8 "
        "\xE1\xEB\xEE\xEA\xE0:\n" +
        std::string(TemplateName);
    struct Case {
        const char* label;
        const char* modelFile;  // inside the scratch folder
        bool templateFolder;
        std::vector<std::string> boxes;
        std::string modelField;
        bool templateField;
    };
    const Case cases[] = {
        {"no model file", "missing.mdl", true, {modelError}, "", true},
        {"an empty model file", "empty.mdl", true, {modelError}, "", true},
        {"no template", "tab.mdl", false, {templateError}, ModelFile(tabulator9::DefaultModelText), false},
        {"neither", "missing.mdl", false, {modelError, templateError}, "", false},
    };
    scratch_.Write("empty.mdl", "");
    for (const Case& c : cases) {
        host::Host::Instance().ClearRecords();
        host::SetBlockModel(block_->handle, {ModelId, (scratch_.Path() / c.modelFile).string(), ModuleId});
        // The scratch folder holds no template, so using it as the include root makes the template
        // lookup fail while the tool's root stays as it was.
        ASSERT_TRUE(host::SetPathRoots(
            {KIV_PLUGIN_DIR, "", c.templateFolder ? KIV_SOURCE_DIR "/tool/include" : scratch_.Path().string(), ""}));
        tactcount_ = 1000;
        EXPECT_EQ(ShowSetup({"int 2 = 9", "ok"}), 1) << c.label;
        EXPECT_EQ(Boxes(), c.boxes) << c.label;
        // Expects one error flag for each box. The parentheses select the count-and-value
        // constructor; braces would be read as a list of two elements.
        EXPECT_EQ(BoxFlags(), std::vector<int32_t>(c.boxes.size(), MESSAGE_BOX_ERROR)) << c.label;
        EXPECT_EQ(Value(2001), c.modelField) << c.label;
        EXPECT_EQ(Value(2000), c.templateField ? TemplateText() : "") << c.label;
        EXPECT_EQ(tactcount_, 9) << c.label;
        // An empty model field is no error here, because it is also what the window opened with.
        // Only a text that differs from the opening one is written, unlike the emptied text in the
        // test of failed writes.
        EXPECT_EQ(Rebuilds(), 0u) << c.label << ": nothing to write";
    }
    EXPECT_FALSE(fs::exists(scratch_.Path() / "missing.mdl"));
}

// The file translates some texts and leaves out others, so one window shows both sources: each
// text missing from the file falls back to the built-in one on its own, even within the summary,
// where the first prefix is translated and the second is not.
TEST_F(TableCalcSetupTest, CaptionsAndMessagesComeFromTheLanguageFile) {
    scratch_.Write("lang/English/Dll/Z91.bin",
                   "[Messages]\n"
                   "OlvexErrorLoadingTemplate = No template at %NAME\n"
                   "[OlvexTableCalc]\n"
                   "Tab_Function.1 = Function\n"
                   "_ArgumentParams.2 = Swept:\n"
                   "E_IterationsInCycle.1 = Points per step\n");
    ASSERT_TRUE(host::SetLanguage("English", scratch_.Path() / "lang"));
    // The scratch folder has no template, which provokes the message whose translation is checked
    // at the end, including the name put in place of %NAME.
    ASSERT_TRUE(host::SetPathRoots({KIV_PLUGIN_DIR, "", scratch_.Path().string(), ""}));
    ShowSetup({"cancel"});
    EXPECT_EQ(Window().tabs[0].second, "Function");
    EXPECT_EQ(Window().tabs[1].second, "\xC2\xFB\xF7\xE8\xF1\xEB\xE5\xED\xE8\xFF") << "a caption the file lacks";
    EXPECT_EQ(Caption(2), "Points per step");
    EXPECT_EQ(Value(2005), "Swept:");
    EXPECT_EQ(Value(2006), InputsPrefix);
    EXPECT_EQ(Value(1002), "Swept: x.\n" + InputsPrefix + " y, a, b, c, k.");
    EXPECT_EQ(Boxes(), std::vector<std::string>{"No template at " + std::string(TemplateName)});
}

// The English language file that the examples ship has a text for every message of the family and
// for every caption the setup window and its appearance tab look up, with as many items as the
// built-in lists: a user who does not read the built-in texts never meets one.
TEST_F(TableCalcSetupTest, TheShippedEnglishFileHasEveryMessageAndCaption) {
    const fs::path folder = fs::path(KIV_SOURCE_DIR) / "examples" / "languages";
    std::string why;
    const auto texts = host::ParseLanguageFile(ReadText(folder / "English" / "Dll" / "Z91.bin"), &why);
    ASSERT_TRUE(texts) << why;
    // Finds a text by section, key and number, or gives null when one of the three is absent. Each
    // level is tested before at() is used, so a gap in the file shows up as a failed expectation
    // with its key and not as an exception.
    const auto text = [&](const std::string& section, const std::string& key, int32_t param) -> const std::string* {
        const auto found = texts->find(section);
        if (found == texts->end() || found->second.count(key) == 0) return nullptr;
        const auto& entry = found->second.at(key);
        return entry.count(param) != 0 ? &entry.at(param) : nullptr;
    };
    for (const Z91_MessageKey& message :
         {Z91_Messages::FunctionConnAcceptError, Z91_Messages::FunctionTransferLoop, Z91_Messages::CloseEditorForSetup,
          Z91_Messages::ErrorLoadingModel, Z91_Messages::ErrorLoadingTemplate, Z91_Messages::ModelWriteError,
          Z91_Messages::PressOkOrEscToReturnIntoSetupWin}) {
        const std::string* shown = text("Messages", message.key, MODULE_PARAM_SINGLE_TEXT);
        EXPECT_TRUE(shown != nullptr && !shown->empty()) << message.key;
        // A translation that lost the placeholder would show a message without the file name, so
        // it is required wherever the built-in text has it.
        if (std::string(message.fallback).find("%NAME") != std::string::npos && shown != nullptr) {
            EXPECT_NE(shown->find("%NAME"), std::string::npos) << message.key;
        }
    }

    // Every lookup of the window, from the calls the plug-in made: the group loaded into a module,
    // the control selected in it, the parameter asked for and the fallback given.
    ASSERT_TRUE(host::SetLanguage("English", folder));
    appearance_ = true;
    // Guards the loop against passing without having checked anything, for example if the services
    // were logged under other names.
    std::size_t lookups = 0;
    // The free and the linked block use different captions, so both are shown. The free one comes
    // first because the link stays in place afterwards.
    for (const bool linked : {false, true}) {
        if (linked) LinkFunctionSource();
        host::CallLog::Instance().Clear();
        ShowSetup({"cancel"});
        // A lookup call names neither its group nor its control; both were set on the module by
        // earlier calls. Replaying the log in order and remembering the latest of each per module
        // handle recovers the full key.
        std::map<std::string, std::string> group, control;  // by module
        for (const host::ServiceCall& call : host::CallLog::Instance().Calls()) {
            if (call.name == "kivUIMODLoadGroup") group[call.args[0]] = call.args[2];
            // The same service also sets properties of other objects, so only handles that have
            // loaded a group are followed.
            if (call.name == "kivSetObjectStr" && group.count(call.args[0]) != 0 &&
                call.args[1] == std::to_string(MODULE_PROPERTY_CONTROL))
                control[call.args[0]] = call.args[3];
            if (call.name != "kivUIMODGetParamString" && call.name != "kivUIMODGetParamListString") continue;
            ++lookups;
            const std::string& key = control[call.args[0]];
            const std::string* shown = text(group[call.args[0]], key, std::stoi(call.args[2]));
            EXPECT_NE(shown, nullptr) << group[call.args[0]] << " " << key << "." << call.args[2];
            if (shown == nullptr) continue;
            // Items are separated by newlines, so equal counts of newlines mean equally long
            // lists: "a\nb\nc" has two and so has any other list of three. A shorter translation
            // would leave a choice without its text.
            const auto items = [](const std::string& list) { return std::count(list.begin(), list.end(), '\n'); };
            EXPECT_EQ(items(*shown), items(call.args[3])) << key << ": as many items as the built-in list";
            EXPECT_EQ(shown->empty(), call.args[3].empty()) << key << ": a text where the built-in one has one";
        }
    }
    EXPECT_GE(lookups, 40u) << "the window, both function captions and the appearance tab";
}

// On OK the tab's text and switch are read back, and the switch also decides the block's
// text-rectangle flag: setting 10000 to 0 stores 0 and clears the flag but still keeps the new
// text. Without the feature, OK leaves the saved text and parameters alone yet clears the flag.
// Cancel changes none of them.
TEST_F(TableCalcSetupTest, TheAppearanceTabIsReadBackOnlyOnOk) {
    const uint32_t textRect = BLOCK_FLAG_TEXT_RECT;
    struct Case {
        const char* label;
        bool appearance;
        Script script;
        int32_t trParams;
        std::string trText;
        uint32_t flags;
    };
    const Case cases[] = {
        {"without the feature", false, {"ok"}, 3, "kept", 0},
        {"without the feature, cancelled", false, {"cancel"}, 3, "kept", textRect},
        {"text only", true, {"set 10002 = look", "ok"}, 3, "look", textRect},
        {"switched off", true, {"int 10000 = 0", "set 10002 = look", "ok"}, 0, "look", 0},
        {"cancelled", true, {"int 10000 = 0", "set 10002 = look", "cancel"}, 3, "kept", textRect},
    };
    for (const Case& c : cases) {
        appearance_ = c.appearance;
        // Starts each case with a saved text, its parameters and the flag set, so that a lost
        // value and a kept one can be told apart.
        trParams_ = 3;
        trText_.Assign("kept");
        block_->record.flags = textRect;
        block_->rectText = "before";
        ShowSetup(c.script);
        EXPECT_EQ(Window().tabs.size(), c.appearance ? 3u : 2u) << c.label;
        EXPECT_EQ(trParams_, c.trParams) << c.label;
        EXPECT_STREQ(trText_.Read(), c.trText.c_str()) << c.label;
        EXPECT_EQ(block_->record.flags, c.flags) << c.label;
    }
    EXPECT_EQ(block_->rectText, "before") << "the last window was cancelled";
    appearance_ = true;
    // The cancelled case has left trParams_ at 3, so the rectangle is still switched on, and OK
    // now passes the typed text on to the block.
    ShowSetup({"set 10002 = look", "ok"});
    EXPECT_EQ(block_->rectText, "look");
}

}  // namespace
