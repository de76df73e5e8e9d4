// The setup of an evaluator7 block through the stand-in tool's scripted editor: what is taken from
// an accepted edit, what a cancelled one leaves, the model file and its rebuild, and the repeat
// when the user asks to see another block.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "abi/HostMeanings.h"
#include "abi/ToolRequest.h"
#include "host/SavedText.h"
#include "host/ServicesModels.h"
#include "host/ServicesSystem.h"
#include "host/ServicesTools.h"
#include "tests/integration/simplecalc/SimpleCalcFixture.h"

namespace {

namespace fs = std::filesystem;

class SetupTest : public SimpleCalcTest {
protected:
    static std::vector<int32_t> MessageFlags() {
        std::vector<int32_t> flags;
        for (const host::MessageBoxRecord& box : host::Host::Instance().MessageBoxes()) flags.push_back(box.flags);
        return flags;
    }
    static std::vector<int32_t> ToolCommands() {
        std::vector<int32_t> commands;
        for (const host::ServiceCall& call : Calls("kivExecToolExt")) commands.push_back(std::stoi(call.args.at(3)));
        return commands;
    }
    // The stand-in tool's own account of the requests since its script was last set.
    static std::string ToolLog() {
        void* tool = dlopen(KIV_PLUGIN_DIR "/Z91.so", RTLD_NOW | RTLD_NOLOAD);
        if (tool == nullptr) return {};
        auto* log = reinterpret_cast<const char* (*)()>(dlsym(tool, "Z91ToolLog"));
        std::string text = log != nullptr ? log() : "";
        dlclose(tool);
        return text;
    }
};

struct SetupCase {
    const char* name;
    const char* script;
    bool noStart;
    bool unwritable;
    int32_t result;
    uint8_t start;
    const char* modelText;  // "": the default model text, unchanged
    std::size_t rebuilds;
    std::vector<int32_t> messages;
    const char* saved;  // TR_params and TR_text as the saved text carries them
};

void PrintTo(const SetupCase& c, std::ostream* os) {
    *os << c.name;
}

class SetupCaseTest : public SetupTest, public ::testing::WithParamInterface<SetupCase> {};

TEST_P(SetupCaseTest, TheToolsAnswerDecidesWhatTheSetupTakes) {
    const SetupCase& c = GetParam();
    host::HostBlock& calc = Evaluator("calc");
    const std::string before = ReadText(ModelFile(calc));
    // Settings from an earlier setup, which a cancelled one keeps.
    host::LoadBlockText(calc, "kivbcppsetupparameters begin var TR_params 2 var TR_text old end");
    SetVariable<uint8_t>(calc, "Start", 0);
    if (c.noStart) calc.record.flags |= BLOCK_FLAG_NO_START;
    if (c.unwritable) GiveUnwritableModelFile(calc);
    host::SetToolScript(c.script);

    EXPECT_EQ(Send(calc, BLOCK_EVENT_SETUP), c.result);
    EXPECT_EQ(GetVariable<uint8_t>(calc, "Start"), c.start);
    if (*c.modelText == '\0') {
        EXPECT_EQ(ReadText(ModelFile(calc)), before) << "the model file is left as it was";
    } else {
        EXPECT_NE(ModelText(calc).find(c.modelText), std::string::npos) << ModelText(calc);
    }
    EXPECT_EQ(host::ExecutedCommands().size(), c.rebuilds);
    EXPECT_EQ(MessageFlags(), c.messages);
    const std::string saved = host::SaveBlockText(calc);
    EXPECT_NE(saved.find(c.saved), std::string::npos) << saved;
}

// The stand-in tool answers the setup's first request (with the template) from the script: a
// result above 0 accepts, 0 cancels; "defaults" changes the model text, "type" and "appearance"
// are the appearance settings it returns, "outputs" how many texts it gives.
INSTANTIATE_TEST_SUITE_P(
    Answers, SetupCaseTest,
    ::testing::Values(SetupCase{"Accepted",
                                "[answer]\nresult = 1\ndefaults = a=2\ntype = 3\nappearance = new\n",
                                false,
                                false,
                                BLOCK_RESULT_DONE,
                                1,
                                "V a V 2",
                                1,
                                {},
                                "TR_params 3 var TR_text new"},
                      SetupCase{"AcceptedUnchanged",
                                "[answer]\nresult = 1\nappearance = new\n",
                                false,
                                false,
                                BLOCK_RESULT_DONE,
                                1,
                                "",
                                0,
                                {},
                                "TR_params 2 var TR_text new"},
                      SetupCase{"AcceptedWithoutStart",
                                "[answer]\nresult = 1\ndefaults = a=2\ntype = 1\n",
                                true,
                                false,
                                BLOCK_RESULT_DONE,
                                0,
                                "V a V 2",
                                1,
                                {},
                                "TR_params 1 var TR_text old"},
                      SetupCase{"Cancelled",
                                "[answer]\nresult = 0\ndefaults = a=2\ntype = 3\nappearance = new\n",
                                false,
                                false,
                                BLOCK_RESULT_NONE,
                                0,
                                "",
                                0,
                                {},
                                "TR_params 2 var TR_text old"},
                      SetupCase{
                          "NoAnswer", "", false, false, BLOCK_RESULT_NONE, 0, "", 0, {}, "TR_params 2 var TR_text old"},
                      // The settings stay in force and the event still reports the setup as accepted.
                      SetupCase{"WriteFails",
                                "[answer]\nresult = 1\ndefaults = a=2\ntype = 3\n",
                                false,
                                true,
                                BLOCK_RESULT_DONE,
                                1,
                                "",
                                0,
                                {MESSAGE_BOX_ERROR},
                                "TR_params 3 var TR_text old"},
                      // Accepted without a model text: nothing to write, and nothing wiped.
                      SetupCase{"AcceptedWithoutOutputs",
                                "[answer]\nresult = 1\noutputs = 0\n",
                                false,
                                false,
                                BLOCK_RESULT_DONE,
                                1,
                                "",
                                0,
                                {},
                                "TR_params 2 var TR_text old"}),
    [](const ::testing::TestParamInfo<SetupCase>& c) { return std::string(c.param.name); });

TEST_F(SetupTest, AnOpenModelEditorStopsTheSetupBeforeTheTool) {
    host::HostBlock& calc = Evaluator("calc");
    host::SetEditorOpen(calc.handle, true);
    host::SetToolScript("[answer]\nresult = 1\ndefaults = a=2\n");
    host::CallLog::Instance().Clear();
    EXPECT_EQ(Send(calc, BLOCK_EVENT_SETUP), BLOCK_RESULT_NONE);
    EXPECT_EQ(MessageFlags(), std::vector<int32_t>{MESSAGE_BOX_WARNING});
    EXPECT_EQ(host::OpenedEditors(), std::vector<KivHandle>{calc.handle});
    EXPECT_TRUE(ToolCommands().empty());
    EXPECT_EQ(GetVariable<uint8_t>(calc, "Start"), 0);
}

TEST_F(SetupTest, GoingToAnotherBlockShowsItAndResumesTheEditorWithoutTheTemplate) {
    host::HostBlock& calc = Evaluator("calc");
    host::HostBlock& other = Evaluator("other");
    SetVariable<uint8_t>(calc, "Start", 0);
    host::SetToolScript("[answer]\nresult = -1\ngoto = " + std::to_string(other.handle) +
                        "\n[answer]\nresult = -1\n[answer]\nresult = 1\ndefaults = k=3\n");
    host::CallLog::Instance().Clear();

    // A negative answer without a block ends the setup like a cancel.
    EXPECT_EQ(Send(calc, BLOCK_EVENT_SETUP), BLOCK_RESULT_NONE);
    EXPECT_EQ(ToolCommands(), (std::vector<int32_t>{ToolCmdEditModel, ToolCmdEditModelNoTemplate}));
    EXPECT_EQ(Calls("kivScrollWindowToBlock").size(), 1u);
    EXPECT_EQ(Calls("kivScrollWindowToBlock")[0].args.at(0), std::to_string(other.handle));
    EXPECT_EQ(MessageFlags(), std::vector<int32_t>{MESSAGE_BOX_INFORMATION})
        << "the way back to the setup is told once";
    const std::string log = ToolLog();
    EXPECT_NE(log.find("command 7 paramA 0 paramB 0 block 0 inputs \"Block=calc\\nFuncIn=4\\n\" \"\""),
              std::string::npos)
        << log;

    // The next setup starts afresh with the template, and its accepted answer is applied.
    EXPECT_EQ(Send(calc, BLOCK_EVENT_SETUP), BLOCK_RESULT_DONE);
    EXPECT_NE(ModelText(calc).find("V k V 3"), std::string::npos);
    EXPECT_EQ(GetVariable<uint8_t>(calc, "Start"), 1);
}

TEST_F(SetupTest, TheBackupOfARewrittenModelFileIsDroppedOnCommitAndRestoredOnRevert) {
    for (uint32_t event : {BLOCK_EVENT_MODEL_COMMIT, BLOCK_EVENT_MODEL_COMMIT_ALT, BLOCK_EVENT_MODEL_REVERT}) {
        host::HostBlock& calc = Evaluator("calc" + std::to_string(event));
        const std::string before = ReadText(ModelFile(calc));
        host::SetToolScript("[answer]\nresult = 1\ndefaults = a=2\n");
        ASSERT_EQ(Send(calc, BLOCK_EVENT_SETUP), BLOCK_RESULT_DONE);
        fs::path backup = ModelFile(calc);
        backup.replace_extension(".res");
        ASSERT_TRUE(fs::exists(backup));
        const uint32_t flags = calc.record.flags;
        Send(calc, event);
        EXPECT_FALSE(fs::exists(backup)) << event;
        EXPECT_EQ(calc.record.flags, flags) << event;
        EXPECT_EQ(ReadText(ModelFile(calc)) == before, event == BLOCK_EVENT_MODEL_REVERT) << event;
    }
}

// The model a diagram was saved with is loaded without a backup, so that the backup of the next
// setup holds it, and a revert goes back to it rather than to whatever the file held before.
TEST_F(SetupTest, ARevertAfterALoadedModelCopyAndASetupGoesBackToTheLoadedCopy) {
    host::HostBlock& calc = Evaluator("calc");
    const std::string savedWithTheDiagram = ReadText(ModelFile(calc));
    const std::string saved = host::SaveBlockText(calc);
    ASSERT_NE(saved.find("z91_model"), std::string::npos) << saved;
    fs::path backup = ModelFile(calc);
    backup.replace_extension(".res");

    models_.Write(ModelFile(calc).filename().string(), "stale");
    host::LoadBlockText(calc, saved);
    ASSERT_EQ(ReadText(ModelFile(calc)), savedWithTheDiagram);
    EXPECT_FALSE(fs::exists(backup));
    host::SetToolScript("[answer]\nresult = 1\ndefaults = a=2\n");
    ASSERT_EQ(Send(calc, BLOCK_EVENT_SETUP), BLOCK_RESULT_DONE);
    ASSERT_NE(ReadText(ModelFile(calc)), savedWithTheDiagram);
    Send(calc, BLOCK_EVENT_MODEL_REVERT);
    EXPECT_EQ(ReadText(ModelFile(calc)), savedWithTheDiagram);
    EXPECT_FALSE(fs::exists(backup));
}

}  // namespace
