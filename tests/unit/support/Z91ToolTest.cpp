// The tool-request wrappers against a tool that answers what each case says: which request goes
// out, which answers are taken, and that the host gets back everything that was not.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "abi/HostServices.h"
#include "host/BlockDescription.h"
#include "host/CallLog.h"
#include "host/Host.h"
#include "host/Ledger.h"
#include "host/PathRoots.h"
#include "host/ServicesModels.h"
#include "host/ServicesTools.h"
#include "support/presentation/Z91Appearance.h"
#include "support/tool/Z91Tool.h"
#include "tests/HostFixture.h"
#include "tests/ScratchFolder.h"
#include "tests/unit/support/FakeTool.h"

namespace {

using Texts = std::vector<std::optional<std::string>>;

// Reaches the fake tool from two sides. The wrappers under test call it through the host, while
// the fixture opens the same library itself to set the answer and read back the last request. Both
// must hold one instance, or the answers would be set in a copy that the host does not call.
class Z91ToolTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        // The first root is the plug-in folder the host loads Z91.so from; the third makes the
        // scratch folder the place for model files.
        ASSERT_TRUE(host::SetPathRoots({KIV_FAKE_TOOL_DIR, "", folder_.Path().string(), ""}));
        // The same path as the host's own load, so the same instance of the library.
        library_ = dlopen(KIV_FAKE_TOOL_DIR "/Z91.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        set_ = reinterpret_cast<FakeToolSetFunction>(dlsym(library_, "FakeToolSet"));
        seen_ = reinterpret_cast<FakeToolSeenFunction>(dlsym(library_, "FakeToolLastRequest"));
        ASSERT_TRUE(set_ != nullptr && seen_ != nullptr);
        // Starts each test with a default answer, so that one left by an earlier test does not
        // carry over.
        set_(&silence_);
    }
    void TearDown() override {
        // The teardown also runs when an assertion in SetUp failed, possibly before the library
        // was opened.
        if (library_ != nullptr) dlclose(library_);
        HostFixture::TearDown();
    }
    // Setting an answer also starts Seen().calls again from zero. The tests that expect one call,
    // or none, after several earlier requests depend on that.
    void Answer(int32_t result, Texts outputs, int32_t extraBlock = 0) {
        FakeToolAnswer answer;
        answer.result = result;
        answer.extraBlock = extraBlock;
        answer.outputs = std::move(outputs);
        set_(&answer);
    }
    const FakeToolSeen& Seen() const { return *seen_(); }
    // A model file the block may use, inside the scratch folder.
    std::string GiveModelFile(KivHandle block) {
        // Only the path is recorded and no file is written. The wrappers pass the path on, and the
        // fake tool does not need the content.
        std::string path = (folder_.Path() / "block.mdl").string();
        host::SetBlockModel(block, {3, path, 0});
        return path;
    }
    // Counts the host allocations still alive. Compared before and after a request, it shows
    // whether every answer was either taken over or given back.
    static std::size_t Live() { return host::MemoryLedger::Instance().LiveCount(); }

    ScratchFolder folder_;

private:
    void* library_ = nullptr;
    FakeToolSetFunction set_ = nullptr;
    FakeToolSeenFunction seen_ = nullptr;
    FakeToolAnswer silence_;
};

// The first n of eight answers, so n must not exceed 8. Index 6 holds the type as a text, with a
// leading blank by default that the number reader has to skip.
Texts Outputs(int n, const char* sixth = " 3") {
    Texts all = {"o0", "o1", "o2", "o3", "o4", "o5", std::string(sixth), "o7"};
    return Texts(all.begin(), all.begin() + n);
}

// With both template and model the wrapper sends command 0; without either of them it falls back
// to command 7 with just two inputs. Answers are taken when the result is not 0 and at least five
// came. The sixth, seventh and eighth are then taken as far as they are there, so six answers fill
// the texts but leave type and appearance alone.
TEST_F(Z91ToolTest, EditModelSendsItsInputsAndTakesOnlyWhatTheAnswerCovers) {
    // Bits for the optional arguments a row passes; those not set go in as null.
    enum Given { Base = 0, Flag = 1, Info = 2, Appearance = 4, All = 7 };
    struct Case {
        const char* label;
        const char* templateText;
        const char* modelText;
        int given;
        int outputs;
        int32_t result;
        int32_t command, paramA, paramB;
        Texts inputs;
        int taken;  // how many of outputs 0..7 land in the caller's texts (6: the type)
    };
    // The null third argument travels as an empty text, so the later inputs keep their positions.
    // Optional inputs at the end are left off instead, as the shorter lists show.
    const Texts full = {"tmpl", "model", "", "0", "Block=b\n", "app"};
    const Texts tableCalc = {"tmpl", "model", "", "0", "Block=b\n"};
    const Case cases[] = {
        {"all fifteen, eight answers", "tmpl", "model", All, 8, 1, 0, 1, 2, full, 8},
        {"all fifteen, seven answers", "tmpl", "model", All, 7, 1, 0, 1, 2, full, 7},
        {"all fifteen, six answers", "tmpl", "model", All, 6, 1, 0, 1, 2, full, 6},
        {"all fifteen, five answers", "tmpl", "model", All, 5, 1, 0, 1, 2, full, 5},
        {"four answers take nothing", "tmpl", "model", All, 4, 1, 0, 1, 2, full, 0},
        {"result 0 takes nothing", "tmpl", "model", All, 8, 0, 0, 1, 2, full, 0},
        {"result -1 takes them too", "tmpl", "model", All, 8, -1, 0, 1, 2, full, 8},
        {"table calculator: no appearance", "tmpl", "model", Flag | Info, 8, 1, 0, 1, -1, tableCalc, 8},
        {"only the three texts", "tmpl", "model", Base, 8, 1, 0, 1, -1, {"tmpl", "model", ""}, 8},
        {"no model text: without template", "tmpl", nullptr, All, 8, 1, 7, 0, 0, {"Block=b\n", ""}, 8},
        {"no template, no info", nullptr, "model", Flag, 8, 0, 7, 0, 0, {"", ""}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Taken before the answer is set and the strings exist. The inner scope then releases the
        // strings before the count is compared.
        const std::size_t liveBefore = Live();
        Answer(c.result, Outputs(c.outputs), 77);
        {
            Z91_String outs[6];
            outs[0].Assign("stale");  // an output given is emptied first
            Z91_String appearance;
            appearance.Assign("app");
            int32_t type = 2;
            // A value that no answer uses, so the 77 can only have come from the request, even in
            // the rows with result 0.
            KivHandle show = -5;
            const bool withAppearance = (c.given & Appearance) != 0;
            const int32_t result = Z91_ToolEditModel(
                c.templateText, c.modelText, nullptr, 1, &outs[0], &outs[1], &outs[2], &outs[3], &outs[4],
                (c.given & Flag) != 0 ? "0" : nullptr, &outs[5], (c.given & Info) != 0 ? "Block=b\n" : nullptr, &show,
                withAppearance ? &type : nullptr, withAppearance ? &appearance : nullptr);
            EXPECT_EQ(result, c.result);
            EXPECT_EQ(show, 77) << "the block to show is copied out after every request";
            EXPECT_EQ(Seen().command, c.command);
            EXPECT_EQ(Seen().paramA, c.paramA);
            EXPECT_EQ(Seen().paramB, c.paramB);
            EXPECT_EQ(Seen().extraBlock, 0);
            EXPECT_EQ(Seen().inputs, c.inputs);
            // Outputs not covered must be empty and not merely unchanged: the first one went in as
            // "stale".
            for (int i = 0; i < 6; ++i) {
                const std::string expected = i < c.taken ? "o" + std::to_string(i) : "";
                EXPECT_EQ(outs[i].Text(), expected) << "output " << i;
            }
            // Type and appearance are inputs as well as outputs, so they are not emptied first.
            // Uncovered, they keep the 2 and "app" that were sent; the type needs seven answers
            // and the appearance eight.
            if (withAppearance) {
                EXPECT_EQ(type, c.taken >= 7 ? 3 : 2);
                EXPECT_STREQ(appearance.Text(), c.taken >= 8 ? "o7" : "app");
            }
        }
        EXPECT_EQ(Live(), liveBefore) << "every answer not taken went back to the host";
    }
}

// The count of eight covers the type, but its text is null, so the old 2 stays. The null output
// pointers show that a caller may leave out the texts it does not want.
TEST_F(Z91ToolTest, ANullTypeAnswerLeavesTheAppearanceTypeAlone) {
    Answer(1, {"o0", "o1", "o2", "o3", "o4", "o5", std::nullopt, "o7"});
    Z91_String text;
    int32_t type = 2;
    KivHandle show = 0;
    Z91_ToolEditModel("t", "m", nullptr, 1, &text, nullptr, nullptr, nullptr, nullptr, "", nullptr, "", &show, &type,
                      nullptr);
    EXPECT_EQ(type, 2);
    EXPECT_STREQ(text.Text(), "o0");
}

// Reads leading white space, a sign and digits, and stops at the first other character, so "\t+7z"
// gives 7. A text without digits counts as read with the value 0. Numbers out of range stop at the
// nearest int32_t limit. Only null is refused.
TEST_F(Z91ToolTest, TypeTextsReadAsTheirDecimalValue) {
    struct Case {
        const char* text;
        bool read;
        int32_t value;
    };
    const Case cases[] = {{" 3", true, 3},
                          {"-2", true, -2},
                          {"x", true, 0},
                          {"\t+7z", true, 7},
                          {nullptr, false, 99},
                          {"99999999999", true, INT32_MAX},
                          {"-2147483648", true, INT32_MIN}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "null");
        // Preset so that the null row can show its value was left alone.
        int32_t value = 99;
        EXPECT_EQ(Z91_ParseToolInt(c.text, &value), c.read);
        EXPECT_EQ(value, c.value);
    }
}

// Unlike editing, this request ignores the result and looks only at the count: four or more
// answers are taken, three are dropped altogether. A fifth is not used.
TEST_F(Z91ToolTest, DescribeTakesAllFourAnswersWhateverTheResultOrNone) {
    struct Case {
        int outputs;
        int32_t result;
        bool taken;
    };
    for (const Case c : {Case{4, 0, true}, Case{5, 1, true}, Case{3, 1, false}, Case{0, 0, false}}) {
        SCOPED_TRACE(std::to_string(c.outputs) + " answers, result " + std::to_string(c.result));
        Answer(c.result, Outputs(c.outputs));
        Z91_String tmpl, model, out[4];
        model.Assign("model");
        // Must be gone even in the rows that take nothing, so the outputs are emptied whether or
        // not an answer arrives.
        out[2].Assign("stale");
        Z91_ToolDescribeModel(&tmpl, &model, &out[0], &out[1], &out[2], &out[3]);
        EXPECT_EQ(Seen().command, 1);
        EXPECT_EQ(Seen().inputs, (Texts{"", "model"}));
        for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i].Text(), c.taken ? "o" + std::to_string(i) : "");
    }
}

// The texts query needs its first two inputs and sends nothing without them; a missing third goes
// out as an empty text. The probe turns the tool's result into 0 or 1, so 5 and -1 both come back
// as 1.
TEST_F(Z91ToolTest, QueryProbeAndNotify) {
    Z91_String a, b;
    EXPECT_EQ(Z91_ToolQueryTexts("x", nullptr, nullptr, &a, &b), 0);
    EXPECT_EQ(Seen().calls, 0) << "nothing is sent without the first two texts";

    Answer(1, {"q0", "q1"});
    EXPECT_EQ(Z91_ToolQueryTexts("x", "y", nullptr, &a, &b), 1);
    EXPECT_EQ(Seen().inputs, (Texts{"x", "y", ""}));
    EXPECT_STREQ(a.Text(), "q0");
    EXPECT_STREQ(b.Text(), "q1");

    for (const int32_t result : {0, 5, -1}) {
        Answer(result, {});
        EXPECT_EQ(Z91_ToolProbe(), result != 0 ? 1 : 0);
        EXPECT_EQ(Seen().command, 10);
        EXPECT_TRUE(Seen().inputs.empty());
    }
    Z91_ToolNotify();
    EXPECT_EQ(Seen().command, 8);
}

// Without a library every wrapper has to behave as if the tool had answered 0. The describing call
// still empties its outputs, because that happens whatever the answer.
TEST_F(Z91ToolTest, AMissingToolAnswersZeroAndLeavesEverythingAlone) {
    ASSERT_TRUE(host::SetPathRoots({folder_.Path().string(), "", "", ""}));  // no Z91.so there
    EXPECT_EQ(Z91_ToolProbe(), 0);
    Z91_String out[4];
    out[0].Assign("stale");
    Z91_ToolDescribeModel(nullptr, nullptr, &out[0], &out[1], &out[2], &out[3]);
    EXPECT_STREQ(out[0].Text(), "");
    // The block gets a model file so that the refusal below comes from the missing tool and not
    // from a missing model.
    GiveModelFile(4);
    EXPECT_EQ(Z91_ToolRewriteModel(4, "$KIVINCLUDE$\\t.mdl"), 0);
    EXPECT_EQ(host::CallLog::Instance().Count("kivExecuteCommand"), 0u);
}

// A name must begin with $DLL$ and may not climb out with "..". Backslashes then become slashes,
// and the ending .dll, in either case, becomes .so: "$DLL$\sub\T.DLL" leads to sub/T.so in the
// plug-in folder. Anything else gives an empty path.
TEST_F(Z91ToolTest, LibraryNamesLeadOnlyIntoThePluginFolder) {
    const std::string dll = KIV_FAKE_TOOL_DIR;
    struct Case {
        const char* name;
        std::string path;
    };
    const Case cases[] = {
        {"$DLL$\\Z91.dll", dll + "/Z91.so"},
        {"$DLL$\\sub\\T.DLL", dll + "/sub/T.so"},
        {"$DLL$\\..\\Z91.dll", ""},
        {"Z91.dll", ""},
        {"/usr/lib/libc.so.6", ""},
        {"$KIVINCLUDE$\\Z91.dll", ""},
        {nullptr, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(host::ToolLibraryPath(c.name), c.path) << (c.name ? c.name : "null");
}

// Runs three rewriting requests through the same conditions. Without a model file nothing is sent;
// with one, the request goes out, but the rebuild and the modified mark follow only when the
// result is not 0.
TEST_F(Z91ToolTest, RewritesNeedAModelFileAndRebuildOnlyAfterTheToolWroteIt) {
    const KivHandle block = 6;
    struct Case {
        const char* label;
        bool modelFile;
        int32_t result;
    };
    for (const Case c : {Case{"no model file", false, 1}, Case{"result 0", true, 0}, Case{"result 1", true, 1}}) {
        SCOPED_TRACE(c.label);
        // Drops the model of the row before, so that each row starts from a block without one.
        host::ForgetBlockModels();
        host::SetModelModule(11, "first", "second");
        std::string path;
        if (c.modelFile) {
            path = GiveModelFile(block);
            // Replaces the record just made, whose last field is 0, by one that points to module
            // 11. The rebuild takes its two names from there.
            host::SetBlockModel(block, {3, path, 11});
        }
        const char* texts[] = {"f0", "f1"};
        Z91_StringArray replacements;
        // Three slots, of which the first two stay empty. The request for several functions
        // therefore sends "f0" and "f1" from the given texts and "r2" from the slot beyond them.
        replacements.Grow(2);
        replacements.items[2]->Assign("r2");
        const auto sent = [&](int32_t command, const Texts& inputs, int32_t paramA) {
            // One call is expected each time although three requests are made in a row, because
            // Answer starts the count anew before each.
            EXPECT_EQ(Seen().calls, c.modelFile ? 1 : 0);
            if (!c.modelFile) return;
            EXPECT_EQ(Seen().command, command);
            EXPECT_EQ(Seen().paramA, paramA);
            EXPECT_EQ(Seen().inputs, inputs);
        };
        const int32_t expected = c.modelFile && c.result != 0 ? 1 : 0;

        host::CallLog::Instance().Clear();
        Answer(c.result, {"unused"});
        EXPECT_EQ(Z91_ToolSetFunction(block, "tp", 2, "text"), expected);
        sent(3, {"tp", path, "text"}, 2);
        // The rebuild, then the modified system, then system integer 2.
        std::vector<std::string> order;
        // Other calls of the host are left out, so the comparison fixes the order of these three
        // and nothing else.
        for (const std::string& name : host::CallLog::Instance().Names()) {
            if (name == "kivExecuteCommand" || name == "kivSetSysModifiedFlag" || name == "kivSetSystemInt")
                order.push_back(name);
        }
        if (expected == 1) {
            EXPECT_EQ(order,
                      (std::vector<std::string>{"kivExecuteCommand", "kivSetSysModifiedFlag", "kivSetSystemInt"}));
            // Taking the commands empties the queue as well. The 9 checked below is the host's
            // command number and has nothing to do with the tool's request 9 further down.
            const auto commands = host::TakePendingCommands();
            ASSERT_EQ(commands.size(), 1u);
            EXPECT_EQ(commands[0].command, 9);
            EXPECT_EQ(commands[0].text, "first\nsecond");
        } else {
            EXPECT_TRUE(order.empty());
            EXPECT_TRUE(host::TakePendingCommands().empty());
        }

        Answer(c.result, {});
        EXPECT_EQ(Z91_ToolSetFunctions(block, "tp", texts, 2, &replacements), expected);
        sent(6, {"tp", path, "f0", "f1", "r2"}, 0);
        // Clears the rebuild this request may have left, or a later check of the queue would count
        // it.
        host::TakePendingCommands();

        Answer(c.result, {});
        EXPECT_EQ(Z91_ToolRewriteModel(block, "tp"), expected);
        sent(9, {"tp", path}, 0);
        host::TakePendingCommands();
    }
}

// The tool's result is returned as it is, while the text changes only when that result is not 0
// and a non-null answer came. In the other rows the "old" that was sent stays in place.
TEST_F(Z91ToolTest, EditBlockTextNeedsAModelFileAndTakesANonNullAnswer) {
    const KivHandle block = 9;
    Z91_String text;
    text.Assign("old");
    // The block has no model file yet, so the call returns 0 before anything reaches the tool.
    EXPECT_EQ(Z91_ToolEditBlockText(block, "tp", 3, &text), 0);
    EXPECT_EQ(Seen().calls, 0);
    const std::string path = GiveModelFile(block);
    struct Case {
        int32_t result;
        Texts outputs;
        const char* after;
    };
    const Case cases[] = {{1, {"new"}, "new"}, {0, {"zero"}, "old"}, {1, {std::nullopt}, "old"}, {1, {}, "old"}};
    for (const Case& c : cases) {
        text.Assign("old");
        Answer(c.result, c.outputs);
        EXPECT_EQ(Z91_ToolEditBlockText(block, "tp", 3, &text), c.result);
        EXPECT_EQ(Seen().command, 11);
        EXPECT_EQ(Seen().paramB, 3);
        // The block goes along as a handle here, whereas the editing request sends 0 in this
        // field.
        EXPECT_EQ(Seen().extraBlock, block);
        EXPECT_EQ(Seen().inputs, (Texts{"tp", path, "old"}));
        EXPECT_STREQ(text.Text(), c.after);
    }
}

// Checking first, the block's text is written only while the tool offers the appearance feature,
// and only when the composed text differs from the one the block shows.
TEST_F(Z91ToolTest, ApplyingTheBlockTextCheckingFirstAsksTheToolAndWritesOnlyAChange) {
    host::HostBlock& block = host::Host::Instance().CreateBareBlock(host::DescriptionFromSignature("{D}"), "look");
    struct Case {
        const char* label;
        int32_t probe;
        const char* shown;  // the block's text before
        const char* after;
        std::size_t writes;
    };
    const Case cases[] = {
        {"a new text", 1, "old", "new", 1},
        {"the text the block shows", 1, "new", "new", 0},
        {"a tool without the feature", 0, "old", "old", 0},
    };
    for (const Case& c : cases) {
        // Set directly in the host's block, so that preparing a row does not count as a write in
        // the log.
        block.rectText = c.shown;
        Answer(c.probe, {});
        host::CallLog::Instance().Clear();
        Z91_ApplyBlockText(block.handle, 3, "new", "f", true, "p");
        // Command 10 is the last request seen, so nothing but the question about the feature
        // reached the tool.
        EXPECT_EQ(Seen().command, 10) << c.label << ": the probe";
        EXPECT_EQ(block.rectText, c.after) << c.label;
        EXPECT_EQ(host::CallLog::Instance().Count("kivSetBlockTextRectParams"), c.writes) << c.label;
    }
    // Without checking, the tool is not asked and the text is written even when it is the same.
    Answer(0, {});
    host::CallLog::Instance().Clear();
    Z91_ApplyBlockText(block.handle, 3, "new", "f", false, "p");
    // Holds because the answer set just before started the count again, after the probes of the
    // loop.
    EXPECT_EQ(Seen().calls, 0);
    EXPECT_EQ(host::CallLog::Instance().Count("kivSetBlockTextRectParams"), 1u);
}

// Lines are added to what the text already holds. A function input of -1 adds none, while 0 is a
// valid one and gives "FuncIn=0".
TEST_F(Z91ToolTest, BlockInfoNamesTheBlockAndItsFunctionInput) {
    Z91_AppendBlockInfo(nullptr, 3, 17);  // nothing to append to
    struct Case {
        KivHandle block;
        int32_t funcIn;
        const char* text;
    };
    // The stand-in host names no block yet: a block only adds its line when it has a name.
    for (const Case c : {Case{0, -1, "pre"}, Case{0, 0, "preFuncIn=0\n"}, Case{0, 4, "preFuncIn=4\n"},
                         Case{3, 17, "preFuncIn=17\n"}}) {
        Z91_String text;
        text.Assign("pre");
        Z91_AppendBlockInfo(&text, c.block, c.funcIn);
        // The name is asked from the host, so the expectation holds whether or not the host names
        // the block. With a name, its line comes between "pre" and the FuncIn line; the + 3 skips
        // the "pre" already written.
        char* name = kivCreateFullBlockNameString(c.block, 0);
        const std::string expected =
            name != nullptr ? std::string("preBlock=") + name + "\n" + (c.text + 3) : std::string(c.text);
        kivFree(name);
        EXPECT_EQ(text.Text(), expected);
    }
}

}  // namespace
