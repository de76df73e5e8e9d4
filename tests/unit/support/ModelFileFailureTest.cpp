// Every file operation of the model-file changes failing in turn, in the support library and in
// the tool's rewrite of a model file: each read, write, rename and delete is made to fail, and each
// read and write to come back short, one at a time. Whatever fails, the model file or its backup
// holds a complete text, a failed write asks for no rebuild, every failure is reported (by the
// result, or through the host by an operation that has none, except a backup that cannot be
// dropped, which stays in the host's list of temporary files), and nothing else is left in the
// folder.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "abi/HostMeanings.h"
#include "abi/ToolRequest.h"
#include "host/CallLog.h"
#include "host/PathRoots.h"
#include "host/SavedText.h"
#include "host/ServicesModels.h"
#include "host/ServicesSystem.h"
#include "host/ServicesTemporaryFiles.h"
#include "platform/WinFile.h"
#include "support/files/Z91ModelFile.h"
#include "support/files/Z91SavedModel.h"
#include "tests/HostFixture.h"
#include "tests/ScratchFolder.h"
#include "tool/ModelFileFormat.h"

extern "C" int32_t ProcessVarAndFunc(ToolRequest* request);

namespace {

namespace fs = std::filesystem;
using Text = std::optional<std::string>;

constexpr KivHandle block = 7;

// What the folder holds after an operation, and what the operation answered.
struct Outcome {
    int32_t result = -1;  // -1 for an operation without a result
    Text model;
    Text backup;
    std::size_t rebuilds = 0;
    std::size_t messages = 0;  // shown through the host: how an operation without a result reports

    bool operator==(const Outcome&) const = default;
};

std::string Describe(const Outcome& o) {
    auto text = [](const Text& t) { return t ? "\"" + *t + "\"" : std::string("none"); };
    return "result " + std::to_string(o.result) + ", model " + text(o.model) + ", backup " + text(o.backup) +
           ", rebuilds " + std::to_string(o.rebuilds) + ", messages " + std::to_string(o.messages);
}

struct Scenario {
    const char* label;
    Text model, backup;  // before
    std::function<int32_t(const std::string& model)> run;
    // Where a failure may leave things; the first is where a run without a fault ends.
    std::vector<Outcome> allowed;
};

// The tool's answer to a request that rewrites the model file from the template.
int32_t AskTool(int32_t command, int32_t index, const std::string& templatePath, const std::string& model,
                const char* text) {
    const char* inputs[] = {templatePath.c_str(), model.c_str(), text};
    ToolRequest request{};
    request.size = sizeof request;
    request.command = command;
    request.paramA = index;
    request.inputCount = text != nullptr ? 3 : 2;
    request.inputs = inputs;
    ProcessVarAndFunc(&request);
    return request.result;
}

enum class Operation { Read, Write, Rename, Delete };

struct Fault {
    const char* label;
    Operation operation;
    int64_t bytes;  // for reads and writes: < 0 fails, otherwise moves at most that many
    bool resumed;   // a short transfer that the caller resumes: the clean outcome must follow
};

class ModelFileFailureTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        fs::create_directories(scratch_.Path() / "inc" / "m");
        ASSERT_TRUE(host::SetPathRoots({"", "", (scratch_.Path() / "inc").string(), ""}));
        host::SetBlockModel(block, {3, "$KIVINCLUDE$\\m\\block.mdl", 11});
        host::SetModelModule(11, "first", "second");
        scratch_.Write("inc/template.mdl", TemplateText);
    }
    void TearDown() override {
        platform::filetest::Disarm();
        HostFixture::TearDown();
    }

    static constexpr const char* TemplateText = "#model T\n//@Z91 FUNCTIONS\n#end\n";
    fs::path Folder() const { return scratch_.Path() / "inc" / "m"; }
    std::string TemplatePath() const { return (scratch_.Path() / "inc" / "template.mdl").string(); }
    static Text Rendered(const std::vector<std::string>& texts) { return *z91tool::Render(TemplateText, texts); }
    Text Read(const char* name) const {
        return fs::exists(Folder() / name) ? Text(ReadText(Folder() / name)) : std::nullopt;
    }
    void Prepare(const Scenario& s) {
        fs::remove_all(Folder());
        fs::create_directories(Folder());
        host::ForgetTemporaryFiles();
        host::TakePendingCommands();
        if (s.model) scratch_.Write("inc/m/block.mdl", *s.model);
        if (s.backup) scratch_.Write("inc/m/block.res", *s.backup);
    }
    Outcome Run(const Scenario& s) {
        Outcome outcome;
        host::CallLog::Instance().Clear();
        outcome.result = s.run((Folder() / "block.mdl").string());
        platform::filetest::Disarm();
        outcome.model = Read("block.mdl");
        outcome.backup = Read("block.res");
        outcome.rebuilds = host::TakePendingCommands().size();
        outcome.messages = host::CallLog::Instance().Count("kivMessageBox");
        return outcome;
    }
    std::set<std::string> Entries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(Folder())) names.insert(entry.path().filename().string());
        return names;
    }

    ScratchFolder scratch_;
};

uint64_t CountOf(const platform::filetest::Calls& calls, Operation operation) {
    switch (operation) {
        case Operation::Read:
            return calls.reads;
        case Operation::Write:
            return calls.writes;
        case Operation::Rename:
            return calls.renames;
        case Operation::Delete:
            return calls.deletes;
    }
    return 0;
}

void Plan(const Fault& fault, uint64_t nth) {
    switch (fault.operation) {
        case Operation::Read:
            platform::filetest::FaultRead(nth, fault.bytes);
            break;
        case Operation::Write:
            platform::filetest::FaultWrite(nth, fault.bytes);
            break;
        case Operation::Rename:
            platform::filetest::FaultRename(nth);
            break;
        case Operation::Delete:
            platform::filetest::FaultDelete(nth);
            break;
    }
}

TEST_F(ModelFileFailureTest, EveryFileOperationFailingInTurnLosesNothingAndIsReported) {
    const Text none;
    const auto loadCopy = [](const std::string&) {
        const host::SystemIntScope loading{{SYSTEM_INT_STATE, SYSTEM_STATE_LOADING_BLOCK},
                                           {SYSTEM_INT_STORE_KIND, STORE_KIND_WITH_MODEL_COPY}};
        return Z91_LoadModelCopy(block, "\nz91_model new");
    };
    // 1 when the saved text carries the whole model file.
    const auto saveCopy = [](const std::string&) {
        const host::SystemIntScope saving{{SYSTEM_INT_STATE, SYSTEM_STATE_SAVING},
                                          {SYSTEM_INT_STORE_KIND, STORE_KIND_WITH_MODEL_COPY}};
        BlockRecord record{};
        record.block = block;
        host::BeginSavedText();
        AfterSave(&record);
        return host::EndSavedText() == "\nz91_model old" ? 1 : 0;
    };
    const Scenario scenarios[] = {
        {"a backed-up write",
         Text("old"),
         none,
         [](const std::string& model) { return Z91_WriteModelFile(model.c_str(), "new", 1); },
         {{1, Text("new"), Text("old"), 0}, {0, Text("old"), none, 0}, {0, Text("old"), Text("old"), 0}}},
        {"a write that keeps the first backup",
         Text("v1"),
         Text("old"),
         [](const std::string& model) { return Z91_WriteModelFile(model.c_str(), "v2", 1); },
         {{1, Text("v2"), Text("old"), 0}, {0, Text("v1"), Text("old"), 0}}},
        {"a backed-up write of a model file that cannot be read",
         Text("old"),
         none,
         [](const std::string& model) {
             platform::filetest::FaultRead(1, -1);
             return Z91_WriteModelFile(model.c_str(), "new", 1);
         },
         {{1, Text("new"), Text("old"), 0}, {0, Text("old"), none, 0}}},
        // The host names no backup for a file called like a backup: block.res is written itself.
        {"a write of a file that has no backup name",
         none,
         Text("old"),
         [](const std::string& model) {
             const std::string unnamed = model.substr(0, model.size() - 4) + ".res";
             return Z91_WriteModelFile(unnamed.c_str(), "new", 1);
         },
         {{1, none, Text("new"), 0}, {0, none, Text("old"), 0}}},
        {"a loaded model copy", Text("old"), none, loadCopy, {{1, Text("new"), none, 1}, {0, Text("old"), none, 0}}},
        {"a saved model copy", Text("old"), none, saveCopy, {{1, Text("old"), none, 0}, {0, Text("old"), none, 0, 1}}},
        {"the tool setting a function",
         Rendered({"V a V 0", "V b V 0"}),
         none,
         [&](const std::string& model) { return AskTool(ToolCmdSetFunction, 0, TemplatePath(), model, "V c V 0"); },
         {{1, Rendered({"V c V 0", "V b V 0"}), none, 0}, {0, Rendered({"V a V 0", "V b V 0"}), none, 0}}},
        {"the tool taking the template anew",
         Rendered({"V a V 0", "V b V 0"}),
         none,
         [&](const std::string& model) { return AskTool(ToolCmdRewriteModel, 0, TemplatePath(), model, nullptr); },
         {{1, Rendered({"V a V 0", "V b V 0"}), none, 0}, {0, Rendered({"V a V 0", "V b V 0"}), none, 0}}},
        {"a restored backup",
         Text("new"),
         Text("old"),
         [](const std::string& model) {
             Z91_RestoreBackup(model.c_str());
             return -1;
         },
         {{-1, Text("old"), none, 0}, {-1, Text("new"), Text("old"), 0, 1}}},
        {"a dropped backup",
         Text("new"),
         Text("old"),
         [](const std::string& model) {
             Z91_DropBackup(model.c_str());
             return -1;
         },
         {{-1, Text("new"), none, 0}, {-1, Text("new"), Text("old"), 0}}},
    };
    const Fault faults[] = {
        {"read fails", Operation::Read, -1, false},          {"read gives nothing", Operation::Read, 0, false},
        {"read gives one byte", Operation::Read, 1, true},   {"write fails", Operation::Write, -1, false},
        {"write moves nothing", Operation::Write, 0, false}, {"write moves one byte", Operation::Write, 1, true},
        {"rename fails", Operation::Rename, -1, false},      {"delete fails", Operation::Delete, -1, false},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.label);
        Prepare(s);
        platform::filetest::Reset();
        const Outcome clean = Run(s);
        ASSERT_EQ(clean, s.allowed.front()) << Describe(clean);
        platform::filetest::Reset();
        Prepare(s);
        s.run((Folder() / "block.mdl").string());
        const platform::filetest::Calls calls = platform::filetest::Counted();
        for (const Fault& fault : faults) {
            for (uint64_t nth = 1; nth <= CountOf(calls, fault.operation); ++nth) {
                SCOPED_TRACE(std::string(fault.label) + ", call " + std::to_string(nth));
                Prepare(s);
                platform::filetest::Reset();
                Plan(fault, nth);
                const Outcome outcome = Run(s);
                if (fault.resumed) {
                    EXPECT_EQ(outcome, clean) << Describe(outcome);
                } else {
                    EXPECT_TRUE(std::find(s.allowed.begin(), s.allowed.end(), outcome) != s.allowed.end())
                        << Describe(outcome);
                }
                std::set<std::string> expected;
                if (outcome.model) expected.insert("block.mdl");
                if (outcome.backup) expected.insert("block.res");
                EXPECT_EQ(Entries(), expected) << "nothing else is left in the folder";
            }
        }
    }
}

}  // namespace
