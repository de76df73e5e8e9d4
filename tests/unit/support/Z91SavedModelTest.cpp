// The model copy saved with a block, the help files' look-up, and showing a block from a setup
// window, against the host's real text writers, word reader, model records and call log.
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "abi/HostMeanings.h"
#include "abi/HostServices.h"
#include "host/CallLog.h"
#include "host/Host.h"
#include "host/PathRoots.h"
#include "host/SavedText.h"
#include "host/ServicesForms.h"
#include "host/ServicesModels.h"
#include "host/ServicesSystem.h"
#include "host/ServicesTemporaryFiles.h"
#include "platform/WinFile.h"
#include "support/files/Z91ModelFile.h"
#include "support/files/Z91SavedModel.h"
#include "support/presentation/Z91Language.h"
#include "tests/HostFixture.h"
#include "tests/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

// The handle that the fixture's model record belongs to. No block is created for it here, so the
// tests using it need the record that SetUp registers.
constexpr KivHandle block = 7;

class SavedModelTest : public HostFixture {
protected:
    // Maps the include root to the scratch folder's inc, so that the record's
    // "$KIVINCLUDE$\m\block.mdl" and the inc/m/block.mdl written by Model() name one file. Change
    // one path and the other must follow.
    void SetUp() override {
        HostFixture::SetUp();
        // Read and write faults are process-wide test state; clearing them here keeps an earlier
        // test's fault out of this one.
        platform::filetest::Reset();
        fs::create_directories(scratch_.Path() / "inc" / "m");
        ASSERT_TRUE(
            host::SetPathRoots({"", (scratch_.Path() / "samples").string(), (scratch_.Path() / "inc").string(), ""}));
        host::SetBlockModel(block, {3, "$KIVINCLUDE$\\m\\block.mdl", 11});
        // The 11 matches the last field of the record above. This is how a rebuild for the block
        // finds its two names.
        host::SetModelModule(11, "first", "second");
    }
    // The faults go off before the host is taken down, so a test that armed one and did not meet
    // it cannot disturb the teardown.
    void TearDown() override {
        platform::filetest::Disarm();
        HostFixture::TearDown();
    }
    void Model(const std::string& text) { scratch_.Write("inc/m/block.mdl", text); }
    std::string Model() const { return scratch_.Read("inc/m/block.mdl"); }
    // The backup stands beside the model under the same name, with the extension res.
    bool HasBackup() const { return fs::exists(scratch_.Path() / "inc" / "m" / "block.res"); }
    // Takes key 2 first. The table in the first test lists key 14 first, so its rows must not be
    // passed on in their own order.
    static void State(int32_t key2, int32_t key14) {
        host::Host::Instance().SetSystemInt(SYSTEM_INT_STATE, key2);
        host::Host::Instance().SetSystemInt(SYSTEM_INT_STORE_KIND, key14);
    }
    // What AfterSave appends to a saved text.
    static std::string Saved() {
        // Only the block is filled in; the other fields stay zero.
        BlockRecord record{};
        record.block = block;
        // AfterSave returns no text: it goes through the host's writers, so the collecting must
        // begin before the call and end after it.
        host::BeginSavedText();
        AfterSave(&record);
        return host::EndSavedText();
    }
    // Taking the commands also empties the queue, so each call counts only what was requested
    // since the last one. The loading table needs this: a row expecting 1 is followed by a row
    // expecting 0.
    static std::size_t Rebuilds() { return host::TakePendingCommands().size(); }

    ScratchFolder scratch_;
};

// A copy needs both settings: key 2 equal to 10, and a key 14 that keeps it (4 and 6 do, 5 does
// not). The two refusing rows each break one condition, so neither can hide behind the other.
TEST_F(SavedModelTest, AfterSaveWritesTheCopyOnlyForASaveThatKeepsIt) {
    Model("model text");
    const struct {
        int32_t key14, key2;
        bool written;
    } cases[] = {{4, 10, true}, {6, 10, true}, {5, 10, false}, {4, 3, false}};
    for (const auto& c : cases) {
        State(c.key2, c.key14);
        host::CallLog::Instance().Clear();
        const std::string text = Saved();
        std::vector<std::string> writes;
        // Keeps the writer calls with their first argument, in call order. The order matters
        // because the line break has to come before the word z91_model.
        for (const host::ServiceCall& call : host::CallLog::Instance().Calls())
            if (call.name.rfind("kivWrite", 0) == 0) writes.push_back(call.name + "(" + call.args[0] + ")");
        if (c.written) {
            EXPECT_EQ(writes,
                      (std::vector<std::string>{"kivWriteBlockDataText(null)", "kivWriteWordStringText(z91_model)"}))
                << c.key14 << "," << c.key2;
            EXPECT_EQ(text, "\nz91_model \"model text\"");
        } else {
            EXPECT_TRUE(writes.empty()) << c.key14 << "," << c.key2;
        }
    }
    // These settings write a copy in the first row, so the empty result can come only from the
    // empty file.
    State(10, 4);
    Model("");
    EXPECT_EQ(Saved(), "") << "an empty model file is not saved";
}

// A model file that is there but cannot be read leaves the saved block without its model: the
// user is told. A file with nothing to copy is no failure.
TEST_F(SavedModelTest, AModelFileThatCannotBeReadIsReportedWhenSaving) {
    // Separates a file that is there but cannot be read, which is reported, from a missing one,
    // which is passed over silently. In both cases the saved text gets no entry.
    const struct {
        const char* label;
        bool present;
        int64_t readBytes;  // < 0: the first read fails; else no fault
        const char* expected;
        bool reported;
    } cases[] = {
        {"read fails", true, -1, "", true},
        {"read ends early", true, 0, "", true},
        {"readable", true, 1000, "\nz91_model \"model text\"", false},
        {"missing", false, 1000, "", false},
    };
    State(10, 4);
    for (const auto& c : cases) {
        // Removed for each row, or the "missing" row would still find the file of the row before.
        fs::remove(scratch_.Path() / "inc" / "m" / "block.mdl");
        if (c.present) Model("model text");
        // Drops the fault of the row before; otherwise "readable" would inherit the early end
        // armed for its predecessor.
        platform::filetest::Reset();
        // In this table 1000 marks a row without a fault. Lower values arm the first read: -1
        // makes it fail, 0 makes it end with no bytes.
        if (c.readBytes < 1000) platform::filetest::FaultRead(1, c.readBytes);
        host::CallLog::Instance().Clear();
        EXPECT_EQ(Saved(), c.expected) << c.label;
        const auto& calls = host::CallLog::Instance().Calls();
        const auto box = std::find_if(calls.begin(), calls.end(),
                                      [](const host::ServiceCall& call) { return call.name == "kivMessageBox"; });
        EXPECT_EQ(box != calls.end(), c.reported) << c.label;
        // The box is looked into only when there is one, since the iterator is otherwise the end
        // of the list. The expected text is taken from the message itself, so a new wording needs
        // no change here.
        if (box != calls.end()) {
            EXPECT_EQ(box->args[0], Z91_Messages::ErrorLoadingModel.fallback) << c.label;
        }
    }
}

// Loading walks through word pairs, a name and its value, and acts only while key 2 is 9. Key 14
// then decides about the rebuild: 4 requests one, 6 does not. An unknown name ends the walk, so in
// "other word" followed by "z91_model new" the second pair is not reached and the model stays
// "old".
TEST_F(SavedModelTest, LoadingAppliesADifferentCopyOnlyWhenTheHostLoadsCopies) {
    struct Case {
        const char* label;
        int32_t key2, key14;
        // What follows the setup's own words in a saved block, starting with the line feed that
        // AfterSave writes.
        std::string rest;
        std::string modelAfter;
        std::size_t rebuilds;
    };
    const Case cases[] = {
        {"key 2 not 9 reads nothing", 2, 4, "\nz91_model new", "old", 0},
        {"an equal copy writes nothing", 9, 4, "\nz91_model old", "old", 0},
        {"a different copy rewrites the file and asks for one rebuild", 9, 4, "\nz91_model new", "new", 1},
        {"key 14 = 6 rewrites without a rebuild", 9, 6, "\nz91_model new", "new", 0},
        {"the last of two entries wins", 9, 4, "\nz91_model first\nz91_model second", "second", 1},
        {"an unknown first word stops", 9, 4, "\nother word\nz91_model new", "old", 0},
        {"words ended by line feeds change nothing", 9, 4, "a\nb\n", "old", 0},
        {"an empty rest changes nothing", 9, 4, "", "old", 0},
    };
    for (const Case& c : cases) {
        Model("old");
        // Cleared for each row, so that the backup check speaks of this row's load alone.
        fs::remove(scratch_.Path() / "inc" / "m" / "block.res");
        State(c.key2, c.key14);
        // The result is 1 even where nothing was applied. A zero stands for a failed write, as the
        // failed-write test below shows.
        EXPECT_EQ(Z91_LoadModelCopy(block, c.rest.c_str()), 1) << c.label;
        EXPECT_EQ(Model(), c.modelAfter) << c.label;
        EXPECT_EQ(Rebuilds(), c.rebuilds) << c.label;
        EXPECT_FALSE(HasBackup()) << c.label << ": a loaded copy makes no backup";
    }
}

// A loaded copy is no change of the user's: the backup that the next setup makes holds the copy,
// so that a revert goes back to the model the diagram was saved with.
TEST_F(SavedModelTest, ARevertAfterALoadGoesBackToTheLoadedCopy) {
    // The file passes through three texts: "stale", then the loaded copy, then "edited". The load
    // makes no backup, so the first one is made by the edit and holds the loaded copy. Were it
    // made during the load, the revert would bring back "stale".
    Model("stale");
    State(9, 4);
    ASSERT_EQ(Z91_LoadModelCopy(block, "\nz91_model saved-with-the-diagram"), 1);
    // Leaves the loading state before the edit, which stands for a change made in a setup window.
    State(0, 0);
    ASSERT_EQ(Z91_WriteModelText(block, "edited", 1), 1);
    // Restoring also uses the backup up, as the last check shows.
    Z91_RestoreModelBackup(block);
    EXPECT_EQ(Model(), "saved-with-the-diagram");
    EXPECT_FALSE(HasBackup());
}

// With keys 9 and 4 a different copy normally requests a rebuild, so the zero count here is due to
// the failed write. Rebuilding from a model that was not replaced would serve nothing.
TEST_F(SavedModelTest, AFailedWriteKeepsTheModelWholeAndRequestsNoRebuild) {
    Model("old");
    scratch_.Write("inc/m/block.res", "older");  // the backup exists: the fault meets the model's own write
    State(9, 4);
    // Armed after the scratch files are in place, so the first write it meets belongs to the load.
    platform::filetest::FaultWrite(1, 0);
    EXPECT_EQ(Z91_LoadModelCopy(block, "\nz91_model new"), 0);
    EXPECT_EQ(Model(), "old");
    EXPECT_EQ(Rebuilds(), 0u);
}

// The text holds what a quoted word could lose: quotes, backslashes, a backslash right before a
// quote, tabs and both line-end characters. Writer and reader have to agree on all of them, byte
// for byte.
TEST_F(SavedModelTest, AModelTextOfAnyBytesRoundTripsThroughTheHostsWriterAndReader) {
    const std::string text = "line one \"quoted\" C:\\path\\file\r\n\tsecond line \\\" end\r\n";
    Model(text);
    State(10, 4);
    const std::string saved = "kivbcppsetupparameters begin end" + Saved();
    // The file must differ from the saved copy, or the load would find them equal and the test
    // would pass without restoring anything.
    Model("changed since");
    State(9, 4);
    // The setup reader would hand over the position after "end".
    const std::string rest = saved.substr(saved.find(" end") + 4);
    EXPECT_EQ(Z91_LoadModelCopy(block, rest.c_str()), 1);
    EXPECT_EQ(Model(), text);
    EXPECT_EQ(Rebuilds(), 1u);
}

// A cache holds 0 for not looked up, 1 for looked up and missing, 2 for found. Here the help file
// exists and the samples file does not, which gives 2 and 1.
TEST_F(SavedModelTest, HelpFilesAreLookedUpOncePerPlugin) {
    host::SetSystemPath(SYSTEM_PATH_HELP, scratch_.Path().string());
    scratch_.Write("Blocks/Z91.ui", "help");
    // The caches are globals shared by all blocks, so the test zeroes them before its first
    // look-up and again at its end, to leave no answer behind for other tests.
    HelpFileCache = 0;
    SamplesFileCache = 0;
    BlockRecord first{};
    SetHelpFileFlags(&first);
    EXPECT_EQ(first.flags, BLOCK_FLAG_HAS_HELP);
    EXPECT_EQ(HelpFileCache, 2);
    EXPECT_EQ(SamplesFileCache, 1);

    // Turns the facts on disk round: the help file goes and the samples file comes. An answer that
    // still matches the old state must come from the caches.
    fs::remove(scratch_.Path() / "Blocks" / "Z91.ui");
    scratch_.Write("samples/Z91/Z91.ui", "samples");
    host::CallLog::Instance().Clear();
    BlockRecord second{};
    second.flags = 0x1;
    SetHelpFileFlags(&second);
    EXPECT_EQ(second.flags, 0x1 | BLOCK_FLAG_HAS_HELP) << "the caches answer; nothing is cleared";
    // No path was resolved, hence no look-up was made.
    EXPECT_EQ(host::CallLog::Instance().Count("kivGetFullFilePath"), 0u);

    // Back to 0, the next call asks the disk again and finds the samples file written above.
    SamplesFileCache = 0;
    EXPECT_EQ(Z91_HelpFileExists(SamplesFileName, &SamplesFileCache), 1);
    EXPECT_EQ(SamplesFileCache, 2);
    int32_t cache = 0;
    EXPECT_EQ(Z91_HelpFileExists("", &cache), 0);
    EXPECT_EQ(cache, 1) << "a missing name is remembered too";
    EXPECT_EQ(Z91_HelpFileExists(nullptr, nullptr), 0);
    // The help file is gone by now, so 0 agrees with the disk although HelpFileCache still holds
    // 2. A call without a cache does not consult it.
    EXPECT_EQ(Z91_HelpFileExists(HelpFileName, nullptr), 0);
    HelpFileCache = 0;
    SamplesFileCache = 0;
}

// Pins the order of navigation. The parent and the mode are asked first; edit mode adds the two
// selection calls, running mode leaves them out. Without a parent, only the message follows the
// questions.
TEST_F(SavedModelTest, ShowBlockOpensItsSystemAndTellsHowToReturn) {
    host::HostBlock& shown = host::Host::Instance().CreateBareBlock(host::DescriptionFromSignature("{D}"), "shown");
    const std::string h = std::to_string(shown.handle);
    const std::string root = std::to_string(host::Host::RootSystem);
    const std::string message = "kivMessageBox";
    struct Case {
        const char* label;
        KivHandle block;
        bool editing;
        int32_t withMessage;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"edit mode",
         shown.handle,
         true,
         1,
         {"kivGetParentBlock " + h, "kivSystemInEditMode", "kivSelectAll " + root, "kivOpenSystemWindow " + root,
          "kivScrollWindowToBlock " + h, "kivSelectBlock " + h, message}},
        {"running",
         shown.handle,
         false,
         1,
         {"kivGetParentBlock " + h, "kivSystemInEditMode", "kivOpenSystemWindow " + root, "kivScrollWindowToBlock " + h,
          message}},
        {"no parent", 999, true, 1, {"kivGetParentBlock 999", "kivSystemInEditMode", message}},
        {"no block", 0, true, 1, {message}},
        {"no message", 0, true, 0, {}},
    };
    for (const Case& c : cases) {
        host::SetEditMode(c.editing);
        host::CallLog::Instance().Clear();
        // Empties the recorded message boxes too, which the size check after the loop relies on.
        host::Host::Instance().ClearRecords();
        Z91_ShowBlock(c.block, c.withMessage);
        std::vector<std::string> calls;
        // The message's language look-up has tests of its own; here only the navigation and the box count.
        const std::set<std::string> lookUp = {"kivGetUICurrentMod", "kivUIMODCreate", "kivDeleteObject", "kivFree"};
        for (const host::ServiceCall& call : host::CallLog::Instance().Calls()) {
            if (lookUp.count(call.name) != 0) continue;
            // The box goes into the list by name alone; its text is checked after the loop.
            calls.push_back(call.name == message || call.args.empty() ? call.name : call.name + " " + call.args[0]);
        }
        EXPECT_EQ(calls, c.calls) << c.label;
    }
    // A reference to the host's own list, so the box shown by the next call appears in it without
    // asking again.
    const auto& boxes = host::Host::Instance().MessageBoxes();
    ASSERT_EQ(boxes.size(), 0u);  // cleared by the last case
    Z91_ShowBlock(0, 1);
    ASSERT_EQ(boxes.size(), 1u);
    // Written as byte escapes, so the expected text does not depend on the encoding this source is
    // stored in.
    EXPECT_EQ(boxes[0].text,
              "\xcd\xe0\xe6\xec\xe8\xf2\xe5 OK \xe8\xeb\xe8 \xea\xeb\xe0\xe2\xe8\xf8\xf3 [Esc] \xe4\xeb\xff "
              "\xe2\xee\xe7\xe2\xf0\xe0\xf2\xe0 \xe2 \xee\xea\xed\xee \xed\xe0\xf1\xf2\xf0\xee\xe5\xea");
    EXPECT_EQ(boxes[0].caption, "");
    EXPECT_EQ(boxes[0].flags, 0x40);
}

}  // namespace
