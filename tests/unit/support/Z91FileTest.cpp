// Whole-file reads and writes through the host's path expansion, chunked transfers, the model
// file's backup life cycle, and the host's file services they rely on.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "abi/HostServices.h"
#include "host/CallLog.h"
#include "host/Ledger.h"
#include "host/PathRoots.h"
#include "host/ServicesModels.h"
#include "host/ServicesTemporaryFiles.h"
#include "platform/WinFile.h"
#include "support/files/Z91File.h"
#include "support/files/Z91ModelFile.h"
#include "tests/HostFixture.h"
#include "tests/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using platform::filetest::Calls;
using platform::filetest::Counted;
using platform::filetest::FaultRead;
using platform::filetest::FaultWrite;

// Runs the whole-file helper, the model file with its backup, and the host's path and
// temporary-file services on real files in a scratch folder. Faults armed through
// platform::filetest make a chosen read, write, rename or delete fail or move fewer bytes, and the
// folder is then compared with what must remain. Two rules run through the tests: a failed write
// leaves the last complete text somewhere on disk, and a backup that a write makes is registered
// with the host until it is dropped or restored. The later fixture repeats this through a block,
// whose record supplies the path.
constexpr uint32_t MiB = 1024 * 1024;

class Z91FileTest : public HostScratchTest {
protected:
    void SetUp() override {
        HostScratchTest::SetUp();
        // Clears the counts and faults left by an earlier test, so that the counted sizes are this
        // test's own.
        platform::filetest::Reset();
    }
    void TearDown() override {
        // Disarmed before the base tears down, so that a fault the test never reached cannot hit
        // the work done there.
        platform::filetest::Disarm();
        HostScratchTest::TearDown();
    }
    std::string Path(const std::string& name) const { return (folder_ / name).string(); }
    // The names directly in the folder, with links and subfolders but nothing below them.
    // Comparing the full set also reveals a temporary file whose name the test does not know.
    std::set<std::string> Entries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) names.insert(entry.path().filename().string());
        return names;
    }
    // A host text as a string, released.
    static std::optional<std::string> Take(char* text) {
        // Null becomes no value, which keeps a refusal apart from an empty text. Anything else
        // must come from the host's allocator, as it is handed to kivFree, and is copied before
        // that.
        if (text == nullptr) return std::nullopt;
        EXPECT_TRUE(host::MemoryLedger::Instance().Owns(text));
        std::string copy = text;
        kivFree(text);
        return copy;
    }
};

// Bytes that reveal a misplaced chunk. The term i * 7 alone repeats every 256 bytes and would look
// the same 4 MiB further on; i / 251 grows by 16710 or 16711 over that distance, which changes the
// byte by 70 or 71.
std::string Pattern(std::size_t size) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 7 + i / 251);
    return data;
}

TEST_F(Z91FileTest, WholeFileRoundTrips) {
    struct Case {
        const char* label;
        std::string content;
        bool addZero;
    };
    // All four go to the same name, so the 4 bytes of the last case also have to cut off the 12 of
    // the text before. The binary case gives its length because of the NUL inside.
    const Case cases[] = {
        {"empty with NUL", "", true},
        {"empty without NUL", "", false},
        {"text", "line1\r\nline2", true},
        {"binary", std::string("a\0b\xff", 4), false},
    };
    for (const Case& c : cases) {
        Z91_File file;
        ASSERT_EQ(file.WriteWhole(Path("f").c_str(), c.content.data(), static_cast<uint32_t>(c.content.size())), 1)
            << c.label;
        EXPECT_EQ(Read("f"), c.content) << c.label;
        // A value no case has, so that a size left unset would show.
        uint32_t size = 99;
        char* data = file.ReadWhole(Path("f").c_str(), &size, c.addZero ? 1 : 0);
        // An empty file still gives a buffer, even without the extra NUL, so null means failure
        // and nothing else.
        ASSERT_NE(data, nullptr) << c.label;
        EXPECT_EQ(size, c.content.size()) << c.label;
        EXPECT_EQ(std::string(data, size), c.content) << c.label;
        if (c.addZero) {
            // The NUL lies behind the counted bytes and is there only on request; without it this
            // index is outside the content.
            EXPECT_EQ(data[size], '\0') << c.label;
        }
        EXPECT_EQ(file.handle, platform::INVALID_HANDLE_VALUE) << "closed before returning";
        kivFree(data);
    }

    // A null buffer or a count of 0 leaves the file created and empty.
    Z91_File file;
    for (const char* buffer : {static_cast<const char*>(nullptr), "ignored"}) {
        Write("f", "old content");
        EXPECT_EQ(file.WriteWhole(Path("f").c_str(), buffer, 0), 1);
        EXPECT_EQ(Read("f"), "");
    }
    // The literal holds 7 characters, but its length as text ends at the first NUL, after 3.
    EXPECT_EQ(file.WriteText(Path("t").c_str(), "abc\0def", 0), 1);
    EXPECT_EQ(Read("t"), "abc") << "a count of 0 is the text's length";

    uint32_t size = 99;
    EXPECT_EQ(file.ReadWhole(Path("missing").c_str(), &size, 1), nullptr);
    EXPECT_EQ(size, 0u);
    // Writing creates the file but not a folder missing on the way.
    EXPECT_EQ(file.WriteWhole(Path("missing/f").c_str(), "x", 1), 0);
}

TEST_F(Z91FileTest, NamesAreExpandedByTheHost) {
    // Made beforehand, because a write creates no folders.
    fs::create_directories(folder_ / "inc" / "Kiv");
    // The roots stand in the order DLL, SAMPLES, KIVINCLUDE, KIV; an empty one leaves its macro
    // without an expansion.
    ASSERT_TRUE(host::SetPathRoots({"", "", (folder_ / "inc").string(), ""}));
    Z91_File file;
    EXPECT_EQ(file.WriteText("$KIVINCLUDE$\\Kiv\\t.mdl", "template", 0), 1);
    EXPECT_EQ(Read("inc/Kiv/t.mdl"), "template");
    Z91_String text;
    EXPECT_EQ(Z91_ReadTextFile("$KIVINCLUDE$\\Kiv\\t.mdl", &text), 1);
    EXPECT_STREQ(text.Text(), "template");
    // An unconfigured macro cannot be expanded: the open fails and nothing is written anywhere.
    EXPECT_EQ(file.OpenRead("$SAMPLES$\\Z91\\Z91.ui"), 0);
    EXPECT_EQ(file.WriteText("$DLL$\\x", "x", 0), 0);
    EXPECT_EQ(file.OpenRead(nullptr), 0);
}

TEST_F(Z91FileTest, LargeTransfersMoveAtMostFourMebibytesPerCall) {
    const std::string data = Pattern(std::size_t{10} * MiB);
    Z91_File file;
    ASSERT_EQ(file.WriteWhole(Path("big").c_str(), data.data(), static_cast<uint32_t>(data.size())), 1);
    Calls calls = Counted();
    // 10 MiB split as 4 + 4 + 2.
    EXPECT_EQ(calls.writeSizes, (std::vector<platform::DWORD>{4 * MiB, 4 * MiB, 2 * MiB}));

    // Starts the counts again, so that the reads are listed on their own.
    platform::filetest::Reset();
    uint32_t size = 0;
    char* read = file.ReadWhole(Path("big").c_str(), &size, 1);
    ASSERT_NE(read, nullptr);
    calls = Counted();
    // No further read of 0 bytes follows: the loop ends when the known size has arrived, not when
    // the end of the file is hit.
    EXPECT_EQ(calls.readSizes, (std::vector<platform::DWORD>{4 * MiB, 4 * MiB, 2 * MiB}));
    EXPECT_EQ(size, data.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), read));
    kivFree(read);
}

TEST_F(Z91FileTest, ChunkedTransfersReportWhatMoved) {
    Z91_File file;
    uint32_t n = 0;
    EXPECT_EQ(file.Write("x", &n), 1) << "nothing to move succeeds even with no file open";
    // The count goes in as the bytes wanted and comes out as the bytes moved. With no file open it
    // is left alone, so the result has to be looked at before the count.
    n = 5;
    EXPECT_EQ(file.Read(nullptr, &n), 0);
    EXPECT_EQ(n, 5u) << "the count stays as it was when no file is open";
    EXPECT_EQ(file.WriteAll("x", 1), 0);

    // Reading past the end: Read succeeds with what there was, ReadAll fails.
    Write("f", "abc");
    char buffer[8];
    ASSERT_EQ(file.OpenRead(Path("f").c_str()), 1);
    n = 8;
    EXPECT_EQ(file.Read(buffer, &n), 1);
    // The end of the file is a success for Read, so only the returned count tells the caller that
    // 3 of the 8 bytes arrived.
    EXPECT_EQ(n, 3u);
    ASSERT_EQ(file.OpenRead(Path("f").c_str()), 1);
    EXPECT_EQ(file.ReadAll(buffer, 4), 0);

    // Appending keeps what is there.
    ASSERT_EQ(file.OpenAppend(Path("f").c_str()), 1);
    EXPECT_EQ(file.WriteAll("de", 2), 1);
    // Closed before the file is read back by its name.
    file.Close();
    EXPECT_EQ(Read("f"), "abcde");
}

TEST_F(Z91FileTest, FailedTransfersFailAndShortOnesAreResumed) {
    // 9 MiB take three calls of 4, 4 and 1 MiB, so the third is the last.
    const std::string data = Pattern(std::size_t{9} * MiB);
    Write("big", data);
    struct Case {
        const char* label;
        bool reading;
        uint64_t nth;
        int64_t bytes;
        bool succeeds;
    };
    // The number after the flag says which call is hit; -1 makes it fail, and another value is how
    // many bytes it still moves. A short call is continued from where it stopped, so 100 bytes in
    // the second read still end in the whole file. A call that moves 0 bytes has to count as a
    // failure, since repeating it might never end.
    const Case cases[] = {
        {"second read fails", true, 2, -1, false},      {"second read short", true, 2, 100, true},
        {"last read gives nothing", true, 3, 0, false}, {"first write fails", false, 1, -1, false},
        {"third write short", false, 3, 5, true},       {"second write moves nothing", false, 2, 0, false},
    };
    for (const Case& c : cases) {
        platform::filetest::Reset();
        Z91_File file;
        if (c.reading) {
            FaultRead(c.nth, c.bytes);
            uint32_t size = 7;
            char* read = file.ReadWhole(Path("big").c_str(), &size, 1);
            EXPECT_EQ(read != nullptr, c.succeeds) << c.label;
            // A failed read sets the size to 0, so the 7 must not survive.
            EXPECT_EQ(size, c.succeeds ? data.size() : 0u) << c.label;
            if (read != nullptr) {
                EXPECT_TRUE(std::equal(data.begin(), data.end(), read)) << c.label;
            }
            kivFree(read);
        } else {
            FaultWrite(c.nth, c.bytes);
            EXPECT_EQ(file.WriteWhole(Path("out").c_str(), data.data(), static_cast<uint32_t>(data.size())),
                      c.succeeds ? 1 : 0)
                << c.label;
            if (c.succeeds) {
                EXPECT_EQ(Read("out"), data) << c.label;
            }
        }
        // Holds for the failures too: the handle is closed on every way out.
        EXPECT_EQ(file.handle, platform::INVALID_HANDLE_VALUE) << c.label;
    }
    // Write reports how far it got.
    platform::filetest::Reset();
    FaultWrite(2, -1);
    Z91_File file;
    ASSERT_EQ(file.OpenWrite(Path("out").c_str()), 1);
    uint32_t n = static_cast<uint32_t>(data.size());
    EXPECT_EQ(file.Write(data.data(), &n), 0);
    // The first call moved its 4 MiB and the second failed, so the count is the part that reached
    // the file, not the 9 MiB asked for.
    EXPECT_EQ(n, 4 * MiB);
}

TEST_F(Z91FileTest, SizeOfFourGibibytesOrMoreIsTooBig) {
    // 2^32 bytes have all zeros in their low 32 bits, so a size cut to 32 bits would pass for an
    // empty file. Resizing sets the length without writing any content.
    fs::resize_file(Write("big", ""), uint64_t{1} << 32);
    Z91_File file;
    ASSERT_EQ(file.OpenRead(Path("big").c_str()), 1);
    uint32_t size = 5;
    int32_t tooBig = 0;
    EXPECT_EQ(file.GetSize(&size, &tooBig), 0);
    EXPECT_EQ(tooBig, 1);
    // On refusal the size is left as it was, and the separate flag gives the reason.
    EXPECT_EQ(size, 5u);
    file.Close();
    EXPECT_EQ(file.GetSize(&size, &tooBig), 0);
    EXPECT_EQ(file.ReadWhole(Path("big").c_str(), nullptr, 1), nullptr);
    // Just below the host's allocation limit is still no file to read whole.
    fs::resize_file(folder_ / "big", uint64_t{INT32_MAX});
    EXPECT_EQ(file.ReadWhole(Path("big").c_str(), nullptr, 1), nullptr);
}

TEST_F(Z91FileTest, ReadTextFileAndFileExists) {
    Write("empty", "");
    // The asterisk is an ordinary character of the name here, not a pattern.
    Write("a*", "text");
    Z91_String text;
    text.Assign("previous");
    // An empty file gives the same result as a missing one, 0, and both drop the previous text. A
    // caller cannot tell them apart by the result.
    EXPECT_EQ(Z91_ReadTextFile(Path("empty").c_str(), &text), 0);
    EXPECT_STREQ(text.Text(), "");
    EXPECT_EQ(Z91_ReadTextFile(Path("a*").c_str(), &text), 1);
    EXPECT_STREQ(text.Text(), "text");
    EXPECT_EQ(Z91_ReadTextFile(Path("missing").c_str(), &text), 0);
    EXPECT_EQ(text.text, nullptr);

    EXPECT_EQ(Z91_FileExists(Path("a*").c_str()), 1);
    EXPECT_EQ(Z91_FileExists(Path("a").c_str()), 0);
    EXPECT_EQ(Z91_FileExists(""), 0);
    EXPECT_EQ(Z91_FileExists(nullptr), 0);
}

// One step of the model file's life, from a given state of the model file and its backup.
TEST_F(Z91FileTest, BackupLifeCycle) {
    enum class Action { Write, WriteWithBackup, Drop, Restore };
    // The read, write and rename that fail (0: none).
    struct Faults {
        // Each number counts calls of its own kind, the first being 1.
        uint64_t read = 0, write = 0, rename = 0;
    };
    // The files before the step, the step with its faults, and the files after it. A file without
    // a value does not exist, which is different from an empty one.
    struct Case {
        const char* label;
        std::optional<std::string> model, backup;  // before
        Action action;
        const char* text;
        Faults faults;
        // Drop and restore return nothing, so their rows hold a 0 that is not compared.
        int32_t result;  // of a write
        std::optional<std::string> modelAfter, backupAfter;
        bool remembered;
    };
    using S = std::optional<std::string>;
    const S none;
    // A backed-up write normally spends write 1 on the backup copy and write 2 on the new text, so
    // {0, 2, 0} fails the text after the backup is complete. If the read fails there is no copy:
    // rename 1 turns the model file into the backup, the text is then write 1, and rename 2 would
    // take the file back. Hence {1, 1, 2} leaves only the backup. The host remembers a backup only
    // from the write that made it, so one that already lay there stays unregistered.
    const Case cases[] = {
        {"first backed-up write", S("old"), none, Action::WriteWithBackup, "new", {}, 1, S("new"), S("old"), true},
        {"second write keeps the first backup",
         S("v1"),
         S("old"),
         Action::WriteWithBackup,
         "v2",
         {},
         1,
         S("v2"),
         S("old"),
         false},
        {"write without backup", S("old"), none, Action::Write, "new", {}, 1, S("new"), none, false},
        {"backed-up write of a new model file",
         none,
         none,
         Action::WriteWithBackup,
         "new",
         {},
         1,
         S("new"),
         none,
         false},
        {"empty text refused", S("old"), none, Action::WriteWithBackup, "", {}, 0, S("old"), none, false},
        {"write fails after the backup",
         S("old"),
         none,
         Action::WriteWithBackup,
         "new",
         {0, 2, 0},
         0,
         S("old"),
         S("old"),
         true},
        // A backup that cannot be copied: the file itself becomes the backup, and the text is
        // written in its place.
        {"a backup whose copy cannot be written",
         S("old"),
         none,
         Action::WriteWithBackup,
         "new",
         {0, 1, 0},
         1,
         S("new"),
         S("old"),
         true},
        {"a model file that cannot be read",
         S("old"),
         none,
         Action::WriteWithBackup,
         "new",
         {1, 0, 0},
         1,
         S("new"),
         S("old"),
         true},
        {"unreadable, and the write fails: the file goes back",
         S("old"),
         none,
         Action::WriteWithBackup,
         "new",
         {1, 1, 0},
         0,
         S("old"),
         none,
         false},
        {"unreadable, and not even the rename works",
         S("old"),
         none,
         Action::WriteWithBackup,
         "new",
         {1, 0, 1},
         0,
         S("old"),
         none,
         false},
        // The only complete text is then the backup: it stays, out of the host's list, which
        // would clear it away.
        {"unreadable, the write fails and the file cannot go back",
         S("old"),
         none,
         Action::WriteWithBackup,
         "new",
         {1, 1, 2},
         0,
         none,
         S("old"),
         false},
        {"drop", S("new"), S("old"), Action::Drop, nullptr, {}, 0, S("new"), none, false},
        {"drop with the model file missing", none, S("old"), Action::Drop, nullptr, {}, 0, none, S("old"), false},
        {"restore", S("new"), S("old"), Action::Restore, nullptr, {}, 0, S("old"), none, false},
        {"restore from an empty backup", S("new"), S(""), Action::Restore, nullptr, {}, 0, S(""), none, false},
        {"restore with the model file missing", none, S("old"), Action::Restore, nullptr, {}, 0, S("old"), none, false},
        {"restore without a backup", S("new"), none, Action::Restore, nullptr, {}, 0, S("new"), none, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Folder, host list and fault counters start afresh, since an earlier backup or
        // registration would change what the next case does.
        fs::remove_all(folder_);
        fs::create_directory(folder_);
        host::ForgetTemporaryFiles();
        platform::filetest::Reset();
        const std::string model = Path("block.mdl");
        const std::string backup = Path("block.res");
        if (c.model) Write("block.mdl", *c.model);
        if (c.backup) Write("block.res", *c.backup);
        // Armed after the files are laid out, because the numbers count from the arming.
        if (c.faults.read != 0) FaultRead(c.faults.read, -1);
        if (c.faults.write != 0) FaultWrite(c.faults.write, -1);
        if (c.faults.rename != 0) platform::filetest::FaultRename(c.faults.rename);
        switch (c.action) {
            case Action::Write:
                EXPECT_EQ(Z91_WriteModelFile(model.c_str(), c.text, 0), c.result);
                break;
            case Action::WriteWithBackup:
                EXPECT_EQ(Z91_WriteModelFile(model.c_str(), c.text, 1), c.result);
                break;
            case Action::Drop:
                Z91_DropBackup(model.c_str());
                break;
            case Action::Restore:
                Z91_RestoreBackup(model.c_str());
                break;
        }
        EXPECT_EQ(fs::exists(model) ? S(Read("block.mdl")) : none, c.modelAfter);
        EXPECT_EQ(fs::exists(backup) ? S(Read("block.res")) : none, c.backupAfter);
        // The same first argument, -1, has to be used for asking as for registering.
        EXPECT_EQ(host::IsRememberedTemporaryFile(-1, backup), c.remembered);
        // No temporary file is left behind, whatever happened.
        std::set<std::string> expected;
        if (c.modelAfter) expected.insert("block.mdl");
        if (c.backupAfter) expected.insert("block.res");
        EXPECT_EQ(Entries(), expected);
    }
}

// A file for which the host names no backup is written all the same, without one.
TEST_F(Z91FileTest, AFileWithoutABackupNameIsWrittenWithoutABackup) {
    Write("block.res", "old");
    // The backup of block.res would be block.res itself, so no name is given for it. The request
    // for a backup is then dropped and the write still succeeds.
    EXPECT_EQ(Z91_WriteModelFile(Path("block.res").c_str(), "new", 1), 1);
    EXPECT_EQ(Read("block.res"), "new");
    EXPECT_EQ(Entries(), std::set<std::string>{"block.res"});
}

TEST_F(Z91FileTest, AFailedWriteAfterTheBackupLeavesTheModelRecoverable) {
    Write("block.mdl", "old");
    const std::string model = Path("block.mdl");
    // This write leaves "old" as the backup and "v1" as the model, the state the next one starts
    // from.
    ASSERT_EQ(Z91_WriteModelFile(model.c_str(), "v1", 1), 1);
    // The backup exists already and is not made again, so the first write from here on is the one
    // that carries "v2".
    FaultWrite(1, 0);  // the write stops after nothing
    EXPECT_EQ(Z91_WriteModelFile(model.c_str(), "v2", 1), 0);
    EXPECT_EQ(Read("block.mdl"), "v1") << "never half-written";
    // Restoring goes back to the text before the first write, not to the last good one, because
    // later writes keep the first backup. It also uses the backup up.
    Z91_RestoreBackup(model.c_str());
    EXPECT_EQ(Read("block.mdl"), "old");
    EXPECT_EQ(Entries(), std::set<std::string>{"block.mdl"});
}

TEST_F(Z91FileTest, ABackupThatCannotBeDroppedStaysInTheHostsListWithoutAMessage) {
    Write("block.mdl", "old");
    const std::string model = Path("block.mdl");
    const std::string backup = Path("block.res");
    ASSERT_EQ(Z91_WriteModelFile(model.c_str(), "new", 1), 1);
    host::CallLog::Instance().Clear();
    // Only the first delete fails, so the second drop further down can succeed.
    platform::filetest::FaultDelete(1);
    Z91_DropBackup(model.c_str());
    EXPECT_EQ(Read("block.res"), "old");
    // The name may leave the list only once the file is gone; forgotten earlier, the backup would
    // stay on disk for good.
    EXPECT_TRUE(host::IsRememberedTemporaryFile(-1, backup)) << "the host still clears it away";
    EXPECT_EQ(host::CallLog::Instance().Count("kivMessageBox"), 0u);

    host::CallLog::Instance().Clear();
    Z91_DropBackup(model.c_str());
    EXPECT_EQ(Entries(), std::set<std::string>{"block.mdl"});
    EXPECT_FALSE(host::IsRememberedTemporaryFile(-1, backup));
    EXPECT_EQ(host::CallLog::Instance().Count("kivMessageBox"), 0u);
}

TEST_F(Z91FileTest, ReplaceFileWithoutReplaceKeepsAnExistingFile) {
    Write("a", "first");
    // With the last argument 0 an existing file is a refusal, and its content is not touched.
    EXPECT_EQ(Z91_ReplaceFile(Path("a").c_str(), "second", 6, 0), 0);
    EXPECT_EQ(Read("a"), "first");
    EXPECT_EQ(Z91_ReplaceFile(Path("a").c_str(), "second", 6, 1), 1);
    EXPECT_EQ(Read("a"), "second");
    // A link at the file's name is replaced, never written through.
    Write("target", "keep");
    fs::create_symlink(folder_ / "target", folder_ / "link");
    // The name becomes a regular file with the new text. Writing through the link would have
    // changed the target instead.
    EXPECT_EQ(Z91_ReplaceFile(Path("link").c_str(), "new", 3, 1), 1);
    EXPECT_EQ(Read("target"), "keep");
    EXPECT_FALSE(fs::is_symlink(folder_ / "link"));
    // A read-only file stays as it is, and no temporary file is left.
    fs::permissions(folder_ / "a", fs::perms::owner_read);
    // A rename asks for rights on the folder and not on the file it replaces, so the protected
    // file is not spared by the rename itself: it has to be refused beforehand.
    EXPECT_EQ(Z91_ReplaceFile(Path("a").c_str(), "third", 5, 1), 0);
    EXPECT_EQ(Read("a"), "second");
    EXPECT_EQ(Entries(), (std::set<std::string>{"a", "link", "target"}));
}

TEST_F(Z91FileTest, BackupNameIsAnotherNameInTheSameFolder) {
    struct Case {
        const char* path;
        const char* backup;  // null: no backup name
    };
    // A path that ends in a folder, or already has the backup's extension, gives no name: in the
    // latter case the backup would be the file itself.
    const Case cases[] = {
        {"/m/block.mdl", "/m/block.res"},
        {"/m/block", "/m/block.res"},
        {"/m/block.res", nullptr},
        {"/m/", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        Z91_String backup;
        // Filled first, to show that a refusal also clears the text, so no stale name can be used
        // by mistake.
        backup.Assign("previous");
        EXPECT_EQ(Z91_BackupFileName(c.path, &backup), c.backup != nullptr ? 1 : 0) << c.path;
        EXPECT_STREQ(backup.Text(), c.backup != nullptr ? c.backup : "") << c.path;
    }
}

TEST_F(Z91FileTest, FullFilePathExpandsMacrosAndIsStableOnAFullPath) {
    // Only the second root ends in a slash; the results below have a single one either way.
    ASSERT_TRUE(host::SetPathRoots({"/r/dll", "/r/samples/", "/r/inc", "/r/kiv"}));
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    struct Case {
        const char* name;
        const char* base;
        std::optional<std::string> full;
    };
    // A macro must end the name or be followed by a separator, so $KIV$a is refused and not read
    // as a root plus "a". Backslashes become slashes. The base counts only for relative names and
    // is expanded itself; if it is null or empty, the current folder is used. One unknown macro,
    // in the name or in the base, gives null and no half-expanded path.
    const Case cases[] = {
        {"$DLL$\\tool.dll", nullptr, "/r/dll/tool.dll"},
        {"$SAMPLES$\\Z91\\Z91.ui", nullptr, "/r/samples/Z91/Z91.ui"},
        {"$KIVINCLUDE$\\KivZ91Rho\\QevZ91RhoTableCalc.mdl", nullptr, "/r/inc/KivZ91Rho/QevZ91RhoTableCalc.mdl"},
        {"$KIV$\\Interface\\Language\\en\\Dll\\Z91.bin", nullptr, "/r/kiv/Interface/Language/en/Dll/Z91.bin"},
        {"$KIV$", nullptr, "/r/kiv"},
        {"/abs/x.mdl", "/ignored", "/abs/x.mdl"},
        {"Blocks\\Z91.ui", "$KIV$", "/r/kiv/Blocks/Z91.ui"},
        {"Blocks\\Z91.ui", "/sys/", "/sys/Blocks/Z91.ui"},
        {"rel.txt", nullptr, std::string(cwd) + "/rel.txt"},
        {"rel.txt", "", std::string(cwd) + "/rel.txt"},
        {"$KIVX$\\a", nullptr, std::nullopt},
        {"$KIV$a", nullptr, std::nullopt},
        {"x", "$NOPE$", std::nullopt},
        {"", nullptr, std::nullopt},
        {nullptr, nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> full = Take(kivGetFullFilePath(c.name, c.base, 0));
        EXPECT_EQ(full, c.full) << (c.name != nullptr ? c.name : "null");
        if (full) {
            // A path that went through once has to come back unchanged, so expanding an already
            // expanded name does no harm.
            EXPECT_EQ(Take(kivGetFullFilePath(full->c_str(), nullptr, 0)), full) << "applied twice";
        }
    }
    ASSERT_TRUE(host::SetPathRoots({}));
    EXPECT_EQ(kivGetFullFilePath("$DLL$\\tool.dll", nullptr, 0), nullptr) << "no root configured";
    // A relative root is refused, as the paths built on it would change with the current folder.
    EXPECT_FALSE(host::SetPathRoots({"relative", "", "", ""}));
}

TEST_F(Z91FileTest, TransformFileNameChangesOnlyTheExtension) {
    struct Case {
        const char* path;
        int32_t kind;
        const char* suffix;
        std::optional<std::string> result;
    };
    // Only a dot inside the last part starts an extension: in /m/a.b/model it belongs to the
    // folder, and in /m/.hidden it begins the name, so both get the suffix appended. A result
    // equal to the input is refused with null. Backslashes are understood as separators but kept,
    // unlike in kivGetFullFilePath.
    const Case cases[] = {
        {"/m/model.mdl", 4, ".res", "/m/model.res"},
        {"/m/model", 4, ".res", "/m/model.res"},
        {"/m/a.b/model", 4, ".res", "/m/a.b/model.res"},
        {"/m/.hidden", 4, ".res", "/m/.hidden.res"},
        {"C:\\m\\model.mdl", 4, ".res", "C:\\m\\model.res"},
        {"/m/x.res", 4, ".res", std::nullopt},
        {"/m/", 4, ".res", std::nullopt},
        {"/m/model.mdl", 3, ".res", std::nullopt},
        {"/m/model.mdl", 4, nullptr, std::nullopt},
        {nullptr, 4, ".res", std::nullopt},
    };
    for (const Case& c : cases) {
        char* name = kivTransformFileName(c.path, c.kind, c.suffix, 0);
        // The result is new host memory and never the argument, or freeing it in Take would free
        // the caller's text.
        EXPECT_TRUE(name == nullptr || name != c.path);
        EXPECT_EQ(Take(name), c.result) << (c.path != nullptr ? c.path : "null");
    }
}

TEST_F(Z91FileTest, TemporaryFileListCopiesNamesAndToleratesRepeatsAndStaleNames) {
    char name[] = "/m/block.res";
    EXPECT_EQ(kivTMPRememberFileName(-1, name), 1);
    // Registering twice succeeds but leaves one entry, so one call to forget is enough and the
    // second finds nothing.
    EXPECT_EQ(kivTMPRememberFileName(-1, name), 1);
    // Changes the caller's buffer after the call; a list that kept the pointer would now hold
    // another name.
    name[1] = 'x';
    EXPECT_TRUE(host::IsRememberedTemporaryFile(-1, "/m/block.res")) << "the list holds its own copy";
    EXPECT_EQ(host::RememberedTemporaryFileCount(), 1u);
    EXPECT_EQ(kivTMPForgetFileName(-1, "/m/block.res"), 1);
    EXPECT_EQ(kivTMPForgetFileName(-1, "/m/block.res"), 0);
    EXPECT_EQ(kivTMPForgetFileName(-1, nullptr), 0);
    EXPECT_EQ(kivTMPRememberFileName(-1, nullptr), 0);
    EXPECT_EQ(kivTMPRememberFileName(-1, ""), 0);
    EXPECT_EQ(host::RememberedTemporaryFileCount(), 0u);
}

// When a run ends the host deletes the files registered during it, and nothing else: no name
// registered before, none forgotten since, and of the rest only regular files.
TEST_F(Z91FileTest, TheHostDeletesOnlyTheRegularFilesRegisteredSinceAMark) {
    const std::string before = Write("before.res", "kept");
    const std::string forgotten = Write("forgotten.res", "kept");
    const std::string file = Write("model.res", "goes");
    const std::string target = Write("target.txt", "kept");
    const std::string link = (folder_ / "link.res").string();
    const std::string folder = (folder_ / "folder.res").string();
    fs::create_symlink(target, link);
    fs::create_directory(folder);
    ASSERT_EQ(kivTMPRememberFileName(-1, before.c_str()), 1);
    // Divides the list: what was registered earlier belongs to someone else and survives the
    // deletion.
    const std::uint64_t mark = host::TemporaryFilesMark();
    for (const std::string& name : {forgotten, file, link, folder, (folder_ / "missing.res").string()})
        ASSERT_EQ(kivTMPRememberFileName(-1, name.c_str()), 1);
    // Registered after the mark and taken back, so the file has to stay although it was made in
    // the same run.
    ASSERT_EQ(kivTMPForgetFileName(-1, forgotten.c_str()), 1);
    host::DeleteTemporaryFilesSince(mark);
    EXPECT_FALSE(fs::exists(file));
    // The target being kept shows that the link was not followed.
    for (const std::string& kept : {before, forgotten, target}) EXPECT_EQ(ReadText(kept), "kept") << kept;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_directory(folder));
    // Names after the mark leave the list even where nothing was deleted, such as the link, the
    // folder and the missing file. The one left is from before the mark.
    EXPECT_EQ(host::RememberedTemporaryFileCount(), 1u) << "the names of the run are forgotten";
    EXPECT_TRUE(host::IsRememberedTemporaryFile(-1, before));
}

// A name stands for the file that lay there when it was registered, or, registered before its
// file existed, for the one a plug-in made since: the host deletes only that. A file that took the
// name meanwhile (an output the run renamed onto it), one someone else saved at a free name, what
// was there and was no file, and whatever the caller keeps, stay.
TEST_F(Z91FileTest, TheHostDeletesOnlyTheFilesThatPluginsMade) {
    // Bypasses the platform layer, so to the host this is a file that someone else saved.
    const auto write = [this](const std::string& name) { Write(name, "made"); };
    const auto make = [this](const std::string& name) {  // as a plug-in does, through the platform
        Z91_File file;
        EXPECT_EQ(file.WriteWhole(Path(name).c_str(), "made", 4), 1);
    };
    const auto none = [](const std::string&) {};
    // The rename puts a different file under the registered name, so the name still matches but
    // the identity does not.
    const auto replace = [this](const std::string& name) {
        Write("other", "put in place");
        fs::rename(folder_ / "other", folder_ / name);
    };
    struct Case {
        const char* name;
        // The two steps around the registration decide the outcome: what lies at the name when it
        // is registered, and what happens to it afterwards.
        std::function<void(const std::string&)> beforeRegistering, afterRegistering;
        bool kept;
    };
    const Case cases[] = {
        {"made.res", write, none, false},
        {"made-after.res", none, make, false},
        {"saved-after.res", none, write, true},
        {"replaced.res", write, replace, true},
        {"kept.res", none, make, true},  // the caller's
        {"was-a-folder.res", [this](const std::string& name) { fs::create_directory(folder_ / name); },
         [&](const std::string& name) {
             // The folder seen at registration gives way to a regular file, which must not inherit
             // the registration.
             fs::remove(folder_ / name);
             write(name);
         },
         true},
    };
    const std::uint64_t mark = host::TemporaryFilesMark();
    for (const Case& c : cases) {
        c.beforeRegistering(c.name);
        ASSERT_EQ(kivTMPRememberFileName(-1, Path(c.name).c_str()), 1);
        c.afterRegistering(c.name);
    }
    std::vector<std::string> asked;
    // The caller has the last word: returning true keeps the file. The question comes before the
    // deletion, so the file can still be examined here.
    host::DeleteTemporaryFilesSince(mark, [&](const std::string& name, const host::FileIdentity& file) {
        asked.push_back(fs::path(name).filename().string());
        // Looks at the name itself without following a link; device and inode together identify
        // the file.
        struct stat info {};
        EXPECT_EQ(::lstat(name.c_str(), &info), 0);
        EXPECT_EQ(file, (host::FileIdentity{info.st_dev, info.st_ino})) << name;
        return name.ends_with("/kept.res");
    });
    for (const Case& c : cases) EXPECT_EQ(fs::exists(folder_ / c.name), c.kept) << c.name;
    // Sorted because the order of the questions is not part of what is checked.
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"kept.res", "made-after.res", "made.res"}))
        << "only about files the plug-ins made";
    EXPECT_EQ(host::RememberedTemporaryFileCount(), 0u);
}

// The block-level operations: the path comes from the host's record and is checked once there.
class Z91ModelFileTest : public Z91FileTest {
protected:
    // A bare number with a model record; no block is created for it.
    static constexpr KivHandle block = 7;
    void SetUp() override {
        Z91FileTest::SetUp();
        // Only the folder is made. The model file itself is missing until a test writes it.
        fs::create_directories(folder_ / "inc" / "m");
        ASSERT_TRUE(host::SetPathRoots({"", "", (folder_ / "inc").string(), ""}));
        GiveModelFile("$KIVINCLUDE$\\m\\block.mdl");
    }
    // Replaces the block's record. The 11 refers to the module that supplies the texts for a
    // rebuild; the name is stored with its macro and expanded when the path is asked for.
    static void GiveModelFile(const std::string& name) { host::SetBlockModel(block, {3, name, 11}); }
};

TEST_F(Z91ModelFileTest, ModelFilePathMustNameAModelFileThatIsNoFolderLinkOrDevice) {
    fs::create_directory(folder_ / "inc" / "m" / "dir.mdl");
    Write("inc/m/target.mdl", "x");
    fs::create_symlink(folder_ / "inc" / "m" / "target.mdl", folder_ / "inc" / "m" / "link.mdl");
    Write("inc/m/UPPER.MDL", "x");
    Write("inc/m/model.txt", "x");
    const std::string m = (folder_ / "inc" / "m").string() + "/";
    struct Case {
        const char* name;
        std::optional<std::string> path;
    };
    // The extension counts in either case, but needs a name before it, so .mdl alone is refused.
    // Folders and links are refused even with the right extension, and so is a path that runs
    // through target.mdl as if it were a folder. A missing file in an existing folder is accepted.
    const Case cases[] = {
        {"$KIVINCLUDE$\\m\\block.mdl", m + "block.mdl"},  // missing: a write may create it
        {"$KIVINCLUDE$\\m\\UPPER.MDL", m + "UPPER.MDL"},
        {"$KIVINCLUDE$\\m\\target.mdl", m + "target.mdl"},
        {"$KIVINCLUDE$\\m\\model.txt", std::nullopt},
        {"$KIVINCLUDE$\\m\\.mdl", std::nullopt},
        {"$KIVINCLUDE$\\m\\dir.mdl", std::nullopt},
        {"$KIVINCLUDE$\\m\\link.mdl", std::nullopt},
        {"$KIVINCLUDE$\\m\\target.mdl\\x.mdl", std::nullopt},
        {"$SAMPLES$\\block.mdl", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        // The path is taken from the record on each call, so changing the record is enough to test
        // the next name.
        GiveModelFile(c.name);
        Z91_String path;
        // Must be gone after a refusal, or the caller could go on with the path of another block.
        path.Assign("previous");
        EXPECT_EQ(Z91_GetModelFilePath(block, &path), c.path ? 1 : 0) << c.name;
        EXPECT_EQ(std::string(path.Text()), c.path.value_or("")) << c.name;
    }
    Z91_String path;
    EXPECT_EQ(Z91_GetModelFilePath(0, &path), 0);
    EXPECT_EQ(Z91_GetModelFilePath(block + 1, &path), 0) << "no record for that block";
}

TEST_F(Z91ModelFileTest, ReadAndWriteTheModelTextThroughTheBlock) {
    Z91_String text;
    text.Assign("kept");
    // Two failures with different effects: without a path the text is left alone, but once a path
    // is known the text is emptied, even if the file cannot be read.
    EXPECT_EQ(Z91_ReadModelText(block + 1, &text), 0);
    EXPECT_STREQ(text.Text(), "kept") << "no model file: the text stays as it was";
    EXPECT_EQ(Z91_ReadModelText(block, &text), 0) << "the model file does not exist yet";
    EXPECT_STREQ(text.Text(), "");

    Write("inc/m/block.mdl", "");
    text.Assign("kept");
    EXPECT_EQ(Z91_ReadModelText(block, &text), 0);
    EXPECT_STREQ(text.Text(), "") << "an empty model file gives an empty text";

    Write("inc/m/block.mdl", "old");
    Z91_String empty;
    EXPECT_EQ(Z91_WriteModelTextString(block, &empty, 1), 0);
    EXPECT_EQ(Z91_WriteModelText(block, nullptr, 1), 0);
    EXPECT_EQ(Read("inc/m/block.mdl"), "old") << "an empty text never wipes the model";
    // The refusal comes before any backup is made, so no stray file remains.
    EXPECT_FALSE(fs::exists(folder_ / "inc" / "m" / "block.res"));

    Z91_String next;
    next.Assign("new");
    EXPECT_EQ(Z91_WriteModelTextString(block, &next, 1), 1);
    EXPECT_EQ(Z91_ReadModelText(block, &text), 1);
    EXPECT_STREQ(text.Text(), "new");
    EXPECT_EQ(Read("inc/m/block.res"), "old");
    // Puts the old text back and uses up the backup, which lets the next backed-up write make a
    // new one.
    Z91_RestoreModelBackup(block);
    EXPECT_EQ(Read("inc/m/block.mdl"), "old");
    EXPECT_FALSE(fs::exists(folder_ / "inc" / "m" / "block.res"));

    EXPECT_EQ(Z91_WriteModelText(block, "newer", 1), 1);
    // The other way to end an edit: the new text stays and the backup goes.
    Z91_DropModelBackup(block);
    EXPECT_EQ(Read("inc/m/block.mdl"), "newer");
    EXPECT_FALSE(fs::exists(folder_ / "inc" / "m" / "block.res"));
    // Both the restored and the dropped backup have left the host's list, so nothing is kept for
    // later deletion.
    EXPECT_EQ(host::RememberedTemporaryFileCount(), 0u);
    EXPECT_EQ(Z91_WriteModelText(block + 1, "text", 0), 0);
}

TEST_F(Z91ModelFileTest, RebuildSendsTheModuleTextsAndTheUnexpandedName) {
    host::SetModelModule(11, "text1", "text2");
    host::CallLog::Instance().Clear();
    Z91_RebuildModel(block, 1);
    // Taking the commands also empties the queue, so the check at the end sees only what follows.
    const std::vector<host::HostCommand> commands = host::TakePendingCommands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].command, 9);
    EXPECT_EQ(commands[0].flag, 1);
    // The two module texts are joined by a line break, and the name goes out as the record has it,
    // with the macro still in it.
    EXPECT_EQ(commands[0].text, "text1\ntext2");
    EXPECT_EQ(commands[0].name, "$KIVINCLUDE$\\m\\block.mdl");
    EXPECT_EQ(host::CallLog::Instance().Count("kivExecuteCommand"), 1u);

    // Nothing without the block's record or its module.
    Z91_RebuildModel(block + 1, 1);
    // Now the record exists but points to module 12, for which no texts were set, so the second
    // condition is tested by itself.
    host::SetBlockModel(block, {3, "$KIVINCLUDE$\\m\\block.mdl", 12});
    Z91_RebuildModel(block, 1);
    EXPECT_TRUE(host::TakePendingCommands().empty());
}

}  // namespace
