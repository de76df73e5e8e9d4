// The Windows file calls over POSIX: dispositions, refusals, handles, positions, renames that never
// replace, literal searches and the test seam.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/WinFile.h"
#include "tests/ScratchFolder.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;

// Fixture for the platform's file calls. Each test builds its files in the scratch folder through
// the base class's Write and Read, so contents are set up and checked without the calls under
// test, and hands names to those calls through Path.
class PlatformFilesTest : public ScratchFolderTest {
protected:
    void TearDown() override {
        // The seam is driven through free functions, so its faults and counters outlive the
        // fixture object. Disarming here also covers a test that stopped early at an ASSERT, which
        // would otherwise leave a fault waiting for the next test.
        filetest::Disarm();
        ScratchFolderTest::TearDown();
    }
    // Returns a temporary string, so a pointer from c_str() lasts only to the end of the full
    // expression. Use it inside the call's argument list, or keep the string in a named variable
    // first.
    std::string Path(const std::string& name) const { return (folder_ / name).string(); }

    // The whole content through ReadFile, or "<fail>".
    static std::string ReadAll(HANDLE file) {
        // Reads from the current position, not from the start, in pieces of at most 64 bytes.
        // Appending by count rather than as a C string keeps embedded zero bytes.
        std::string text;
        char buffer[64];
        DWORD done = 0;
        while (ReadFile(file, buffer, sizeof buffer, &done, nullptr) && done != 0) text.append(buffer, done);
        // The loop stops both on a failed read and on a successful read of nothing, so only the
        // last error tells the two apart. This relies on a successful ReadFile setting it to
        // ERROR_SUCCESS.
        return GetLastError() == ERROR_SUCCESS ? text : "<fail>";
    }
};

TEST_F(PlatformFilesTest, HandlesArePointerSizedAndInvalidIsAllBitsSet) {
    static_assert(sizeof(HANDLE) == sizeof(void*));
    // Windows defines the invalid handle as -1, so it differs from null. Callers must compare with
    // INVALID_HANDLE_VALUE, as a test for null would take a failed open for a good one.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(INVALID_HANDLE_VALUE), ~uintptr_t{0});
    // Windows values that stored settings and callers rely on.
    EXPECT_EQ(GENERIC_READ, 0x80000000u);
    EXPECT_EQ(GENERIC_WRITE, 0x40000000u);
    EXPECT_EQ(CREATE_ALWAYS, 2u);
    EXPECT_EQ(OPEN_EXISTING, 3u);
    EXPECT_EQ(OPEN_ALWAYS, 4u);
    EXPECT_EQ(FILE_ATTRIBUTE_NORMAL, 0x80u);
}

TEST_F(PlatformFilesTest, DispositionsCreateTruncateOrKeepAsWindowsDoes) {
    struct Case {
        DWORD access;
        DWORD disposition;
        bool exists;
        bool opens;
        // The last error expected after the call, whether or not it opened the file. A successful
        // open can still report ERROR_ALREADY_EXISTS, so the error alone doesn't mean failure.
        DWORD error;
        const char* contentAfter;  // null: no file
    };
    // CREATE_ALWAYS and OPEN_ALWAYS on an existing file both succeed with ERROR_ALREADY_EXISTS,
    // but the first leaves "" and the second "old". The last four rows are refused for their
    // arguments: truncation without write access, no access at all, an unknown access bit and an
    // unknown disposition. Their file must still hold "old", so the refusal has to come before
    // anything is truncated.
    const Case cases[] = {
        {GENERIC_WRITE, CREATE_NEW, false, true, ERROR_SUCCESS, ""},
        {GENERIC_WRITE, CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        {GENERIC_WRITE, CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {GENERIC_WRITE, CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        {GENERIC_READ, OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {GENERIC_READ, OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
        {GENERIC_WRITE, OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {GENERIC_WRITE, OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
        {GENERIC_WRITE, TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
        {GENERIC_WRITE, TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {GENERIC_READ, TRUNCATE_EXISTING, true, false, ERROR_INVALID_PARAMETER, "old"},
        {0, OPEN_EXISTING, true, false, ERROR_INVALID_PARAMETER, "old"},
        {GENERIC_READ | 0x1, OPEN_EXISTING, true, false, ERROR_INVALID_PARAMETER, "old"},
        {GENERIC_READ, 9, true, false, ERROR_INVALID_PARAMETER, "old"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new name for each row (f0, f1 and so on) keeps a file left by one row from deciding
        // the result of the next.
        const std::string name = "f" + std::to_string(n++);
        if (c.exists) Write(name, "old");
        HANDLE file = CreateFileA(Path(name).c_str(), c.access, FILE_SHARE_READ, nullptr, c.disposition,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens) << name;
        // Checked before CloseHandle, which is itself a platform call and may set the last error
        // anew.
        EXPECT_EQ(GetLastError(), c.error) << name;
        if (file != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(CloseHandle(file));
        }
        EXPECT_EQ(fs::exists(Path(name)), c.contentAfter != nullptr) << name;
        if (c.contentAfter != nullptr) {
            EXPECT_EQ(Read(name), c.contentAfter) << name;
        }
    }

    // Share modes are accepted, each alone and all together; security attributes and a template
    // are refused.
    Write("shared", "old");
    // The first element is written DWORD{0} because a braced list in a range-for needs one element
    // type; a plain 0 would be an int and would not compile beside the others.
    for (DWORD share : {DWORD{0}, FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_DELETE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE}) {
        HANDLE file = CreateFileA(Path("shared").c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(file, INVALID_HANDLE_VALUE) << share;
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << share;
        if (file != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(CloseHandle(file));
        }
    }
    // Serves only as a non-null address. Each pass sets one of the two arguments and leaves the
    // other null, so a refusal can be put down to that argument alone.
    int other = 0;
    for (auto [security, templateFile] :
         {std::pair<void*, HANDLE>{&other, nullptr}, std::pair<void*, HANDLE>{nullptr, &other}}) {
        EXPECT_EQ(CreateFileA(Path("shared").c_str(), GENERIC_READ, 0, security, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              templateFile),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
}

TEST_F(PlatformFilesTest, WritesThenReadsBackAndReportsTheEnd) {
    HANDLE file =
        CreateFileA(Path("a").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Starts at a value no call here should report, so a call that forgets to store its count is
    // noticed.
    DWORD done = 99;
    // The count decides the length, not a terminator: 5 letters, the zero byte and 5 letters make
    // 11.
    EXPECT_TRUE(WriteFile(file, "hello\0world", 11, &done, nullptr));
    EXPECT_EQ(done, 11u);
    // A null buffer is accepted as long as nothing is to be written. With a count of 3, the next
    // call fails with ERROR_NOACCESS.
    EXPECT_TRUE(WriteFile(file, nullptr, 0, &done, nullptr));
    EXPECT_EQ(done, 0u);
    EXPECT_FALSE(WriteFile(file, nullptr, 3, &done, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_NOACCESS);
    int overlapped = 0;
    EXPECT_FALSE(WriteFile(file, "x", 1, &done, &overlapped)) << "no overlapped I/O";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    char buffer[4];
    EXPECT_FALSE(ReadFile(file, buffer, sizeof buffer, &done, nullptr)) << "opened for writing only";
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    ASSERT_TRUE(CloseHandle(file));

    file = CreateFileA(Path("a").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Exactly the 11 bytes come back, which also shows that the empty and the refused writes above
    // added nothing to the file.
    EXPECT_EQ(ReadAll(file), std::string("hello\0world", 11));
    EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &done, nullptr));
    EXPECT_EQ(done, 0u) << "at the end a read succeeds and moves nothing";
    EXPECT_FALSE(WriteFile(file, "x", 1, &done, nullptr)) << "opened for reading only";
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(CloseHandle(file));
}

TEST_F(PlatformFilesTest, StaleForeignAndClosedHandlesAreErrorsNotCrashes) {
    HANDLE file =
        CreateFileA(Path("a").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(CloseHandle(file));
    int local = 0;
    // Four kinds of bad handle: one already closed, the invalid value, null, and an address that
    // was never given out as a handle. The casts give the list a single element type.
    for (HANDLE bad : {file, INVALID_HANDLE_VALUE, static_cast<HANDLE>(nullptr), static_cast<HANDLE>(&local)}) {
        // Set to a non-zero value so that the check below proves a failed read resets the count. A
        // caller that looks only at the count then sees no data.
        DWORD done = 7;
        char buffer[2];
        EXPECT_FALSE(CloseHandle(bad));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_FALSE(ReadFile(bad, buffer, 2, &done, nullptr));
        EXPECT_EQ(done, 0u);
        EXPECT_FALSE(WriteFile(bad, "x", 1, &done, nullptr));
        EXPECT_EQ(GetFileSize(bad, nullptr), INVALID_FILE_SIZE);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_EQ(SetFilePointer(bad, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
        EXPECT_FALSE(FindClose(bad));
    }
    // A search handle is no file handle, and the other way round.
    Write("b", "");
    // The find data pointer may be null when the caller only wants to know whether the name
    // exists.
    HANDLE search = FindFirstFileA(Path("b").c_str(), nullptr);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    // The refused CloseHandle must leave the search open, or the FindClose after it would fail.
    EXPECT_FALSE(CloseHandle(search));
    EXPECT_TRUE(FindClose(search));
}

TEST_F(PlatformFilesTest, OnlyRegularFilesOpenAndWritesNeverFollowALink) {
    fs::create_directory(folder_ / "dir");
    // Opening a FIFO for reading normally waits for a writer, so without a guard against that the
    // test would hang here rather than fail.
    ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
    Write("target", "keep");
    fs::create_symlink(folder_ / "target", folder_ / "link");
    struct Case {
        const char* name;
        DWORD access;
        DWORD disposition;
        DWORD error;
    };
    // A missing folder gives ERROR_FILE_NOT_FOUND, just as a missing file does, while a path that
    // runs through a regular file gives ERROR_PATH_NOT_FOUND. The rows for "link" ask for write
    // access; reading through the same link is checked further down and succeeds.
    const Case refused[] = {
        {"dir", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {"dir", GENERIC_WRITE, CREATE_ALWAYS, ERROR_ACCESS_DENIED},
        {"pipe", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},  // would block without a writer
        {"link", GENERIC_WRITE, CREATE_ALWAYS, ERROR_CANT_RESOLVE_FILENAME},
        {"link", GENERIC_WRITE, OPEN_ALWAYS, ERROR_CANT_RESOLVE_FILENAME},
        {"missing/x", GENERIC_WRITE, CREATE_ALWAYS, ERROR_FILE_NOT_FOUND},
        {"target/x", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},  // a file where a folder should be
    };
    for (const Case& c : refused) {
        EXPECT_EQ(
            CreateFileA(Path(c.name).c_str(), c.access, 0, nullptr, c.disposition, FILE_ATTRIBUTE_NORMAL, nullptr),
            INVALID_HANDLE_VALUE)
            << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
    // CREATE_ALWAYS through the link would have emptied the target, so its content shows that the
    // refusal came before any truncation.
    EXPECT_EQ(Read("target"), "keep");
    for (const char* empty : {static_cast<const char*>(nullptr), ""}) {
        EXPECT_EQ(CreateFileA(empty, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    }

    // Reading through a link is allowed, and the descriptor is not inherited by child programs.
    HANDLE file = CreateFileA(Path("link").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadAll(file), "keep");
    // Without this flag the loop could match no descriptor at all and the test would still pass.
    bool sawOurs = false;
    // A HANDLE doesn't reveal its descriptor, so the process's own list in /proc, which is
    // specific to Linux, is searched for the one that points at the target. The links there hold
    // resolved paths, so the match needs folder_ to be free of symbolic links itself.
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        // The overload with an error code keeps an entry that can't be read as a link from
        // throwing; it gives an empty path, which is skipped.
        std::error_code error;
        if (fs::read_symlink(entry.path(), error) != folder_ / "target") continue;
        sawOurs = true;
        const int fd = std::stoi(entry.path().filename().string());
        EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
        EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "blocking again once the file is known to be regular";
    }
    EXPECT_TRUE(sawOurs);
    EXPECT_TRUE(CloseHandle(file));
}

TEST_F(PlatformFilesTest, FilePointerAndSizeUseSignedDistancesAndA64BitSize) {
    Write("a", "0123456789");
    HANDLE file =
        CreateFileA(Path("a").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    struct Case {
        LONG distance;
        DWORD method;
        DWORD position;
        DWORD error;
    };
    // The rows share one handle and build on each other, so their order matters. In a file of 10
    // bytes: 4, then 4 + 2 = 6, then 10 - 3 = 7. Next, 7 - 8 would be -1, which fails and leaves
    // the position at 7, so that -7 then reaches 0. The unknown method is refused, and 10 + 5
    // gives 15.
    const Case cases[] = {
        {4, FILE_BEGIN, 4, ERROR_SUCCESS},
        {2, FILE_CURRENT, 6, ERROR_SUCCESS},
        {-3, FILE_END, 7, ERROR_SUCCESS},
        {-8, FILE_CURRENT, INVALID_SET_FILE_POINTER, ERROR_NEGATIVE_SEEK},
        {-7, FILE_CURRENT, 0, ERROR_SUCCESS},  // back to the very start
        {0, 7, INVALID_SET_FILE_POINTER, ERROR_INVALID_PARAMETER},
        {5, FILE_END, 15, ERROR_SUCCESS},  // beyond the end is allowed, as on Windows
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SetFilePointer(file, c.distance, nullptr, c.method), c.position) << c.distance;
        EXPECT_EQ(GetLastError(), c.error) << c.distance;
    }
    // Comes back from position 15. The read then asks for 8 bytes but only 3 are left, so it
    // succeeds with a short count.
    ASSERT_EQ(SetFilePointer(file, 7, nullptr, FILE_BEGIN), 7u);
    char buffer[8];
    DWORD done = 0;
    EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &done, nullptr));
    EXPECT_EQ(std::string(buffer, done), "789");
    EXPECT_TRUE(CloseHandle(file));

    // A sparse file one byte short of 4 GiB: its end is the one position that a call without a high
    // part cannot tell from a failure.
    fs::resize_file(Write("edge", ""), 0xFFFFFFFFu);
    file = CreateFileA(Path("edge").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The position 0xFFFFFFFF has the same bits as the failure value. With no place for a high
    // part, the call reports a failure instead of an answer that can't be told from one.
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // With a high part supplied the same low value is returned as a success, and a caller has to
    // look at the last error to know it.
    LONG edgeHigh = 0;
    EXPECT_EQ(SetFilePointer(file, 0, &edgeHigh, FILE_END), 0xFFFFFFFFu);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(edgeHigh, 0);
    EXPECT_TRUE(CloseHandle(file));

    // A sparse file just over 4 GiB: the size needs its high part.
    fs::resize_file(Write("big", ""), (uint64_t{1} << 32) + 5);
    file = CreateFileA(Path("big").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD high = 0;
    // Fails on purpose, to leave an error behind that GetFileSize must clear.
    EXPECT_FALSE(DeleteFileA(Path("missing").c_str()));
    // The size is 2^32 + 5, so the low part is 5 and the high part 1. A caller that ignored the
    // high part would take this for a file of 5 bytes.
    EXPECT_EQ(GetFileSize(file, &high), 5u);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "a size is told from a failure by the last error";
    EXPECT_EQ(high, 1u);
    // The high part goes in and comes out: 1 and 2 together ask for position 2^32 + 2, and the new
    // position is returned split in the same way.
    LONG seekHigh = 1;
    EXPECT_EQ(SetFilePointer(file, 2, &seekHigh, FILE_BEGIN), 2u);
    EXPECT_EQ(seekHigh, 1);
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_END), INVALID_SET_FILE_POINTER)
        << "unreportable without a high part";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(CloseHandle(file));
}

TEST_F(PlatformFilesTest, LastErrorBelongsToTheCallingThread) {
    EXPECT_FALSE(DeleteFileA(Path("missing").c_str()));
    ASSERT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // Starts at neither of the two expected codes, so the check shows that the thread really
    // stored something. The join comes before the value is read, so the two threads never touch it
    // at once.
    DWORD seenByOther = 99;
    std::thread([&] { seenByOther = GetLastError(); }).join();
    EXPECT_EQ(seenByOther, ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(PlatformFilesTest, MoveNeverReplacesButMoveExCanAndDeleteTakesOnlyFiles) {
    Write("from", "new");
    Write("to", "old");
    // The refused move must leave both files as they were, which is why the contents of both are
    // checked. POSIX rename would have replaced "to" without complaint.
    EXPECT_FALSE(MoveFileA(Path("from").c_str(), Path("to").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(Read("from"), "new");
    EXPECT_EQ(Read("to"), "old");

    EXPECT_TRUE(MoveFileA(Path("from").c_str(), Path("fresh").c_str()));
    EXPECT_FALSE(fs::exists(folder_ / "from"));
    EXPECT_EQ(Read("fresh"), "new");
    EXPECT_FALSE(MoveFileA(Path("from").c_str(), Path("other").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    EXPECT_TRUE(
        MoveFileExA(Path("fresh").c_str(), Path("to").c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ(Read("to"), "new");
    EXPECT_FALSE(fs::exists(folder_ / "fresh"));
    fs::create_directory(folder_ / "dir");
    EXPECT_FALSE(MoveFileExA(Path("to").c_str(), Path("dir").c_str(), MOVEFILE_REPLACE_EXISTING));
    // POSIX rename lets a folder take the place of an empty folder, so this refusal can't be left
    // to the system call.
    fs::create_directory(folder_ / "other dir");
    EXPECT_FALSE(MoveFileExA(Path("other dir").c_str(), Path("dir").c_str(), MOVEFILE_REPLACE_EXISTING))
        << "a folder is never replaced, not even by a folder";
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(fs::is_directory(folder_ / "other dir"));
    // An unknown flag is refused rather than ignored, and "to" stays where it is for the deletion
    // below.
    EXPECT_FALSE(MoveFileExA(Path("to").c_str(), Path("x").c_str(), 0x100));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    EXPECT_FALSE(DeleteFileA(Path("dir").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    // Read-only files are neither replaced nor deleted.
    Write("readonly", "keep");
    Write("other", "new");
    // On POSIX, renaming and deleting depend on the permissions of the folder, not on those of the
    // file, so the platform layer has to look at the read-only state itself to behave as Windows
    // does.
    fs::permissions(folder_ / "readonly", fs::perms::owner_read);
    EXPECT_FALSE(MoveFileExA(Path("other").c_str(), Path("readonly").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(DeleteFileA(Path("readonly").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Read("readonly"), "keep");
    EXPECT_EQ(Read("other"), "new");

    EXPECT_TRUE(DeleteFileA(Path("to").c_str()));
    EXPECT_FALSE(fs::exists(folder_ / "to"));

    // A null or empty name is no path, on either side of a rename.
    const std::string some = Path("other");
    for (const char* empty : {static_cast<const char*>(nullptr), ""}) {
        // The lambdas capture by reference and run within the same pass, while the empty name and
        // the named string are both alive. Each call puts the bad name on one side only, so each
        // side's check is proved separately.
        const std::function<BOOL()> calls[] = {
            [&] { return DeleteFileA(empty); },
            [&] { return MoveFileA(empty, some.c_str()); },
            [&] { return MoveFileA(some.c_str(), empty); },
            [&] { return MoveFileExA(empty, some.c_str(), MOVEFILE_REPLACE_EXISTING); },
            [&] { return MoveFileExA(some.c_str(), empty, MOVEFILE_REPLACE_EXISTING); },
        };
        for (std::size_t k = 0; k < std::size(calls); ++k) {
            EXPECT_FALSE(calls[k]()) << k;
            EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND) << k;
        }
    }
    // "other" was the source or the target of four of the calls, two of them with replacing
    // allowed, and is still untouched.
    EXPECT_EQ(Read("other"), "new");
}

TEST_F(PlatformFilesTest, FindFirstFileTakesTheNameLiterally) {
    // The pair of names exposes any pattern matching: as wildcards, "a*" would find both files and
    // "a?" would find "ab", yet both searches must fail. Only the exact name with the star in it
    // is found.
    Write("a*b", "12345");
    Write("ab", "");
    fs::create_directory(folder_ / "dir");
    fs::create_symlink(folder_ / "nowhere", folder_ / "dangling");
    ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
    Write("ro", "");
    fs::permissions(folder_ / "ro", fs::perms::owner_read);
    struct Case {
        const char* name;
        bool found;
        DWORD attributes;
        const char* shown = nullptr;  // the name found, when not the name asked for
    };
    // A trailing slash is accepted but left out of the reported name. The dangling link is found
    // as the link itself, so its missing target doesn't matter. A read-only file carries the
    // normal attribute as well as the read-only one, so attributes must be tested by bit and not
    // by equality.
    const Case cases[] = {
        {"a*b", true, FILE_ATTRIBUTE_NORMAL},
        {"a*", false, 0},
        {"a?", false, 0},
        {"*", false, 0},
        {"dir", true, FILE_ATTRIBUTE_DIRECTORY},
        {"dir/", true, FILE_ATTRIBUTE_DIRECTORY, "dir"},
        {"dangling", true, FILE_ATTRIBUTE_REPARSE_POINT},
        {"pipe", true, FILE_ATTRIBUTE_DEVICE},
        {"ro", true, FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_READONLY},
    };
    for (const Case& c : cases) {
        WIN32_FIND_DATAA data{};
        HANDLE search = FindFirstFileA(Path(c.name).c_str(), &data);
        EXPECT_EQ(search != INVALID_HANDLE_VALUE, c.found) << c.name;
        if (search == INVALID_HANDLE_VALUE) {
            EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND) << c.name;
            continue;
        }
        EXPECT_STREQ(data.cFileName, c.shown != nullptr ? c.shown : c.name);
        EXPECT_EQ(data.dwFileAttributes, c.attributes) << c.name;
        EXPECT_TRUE(FindClose(search));
        EXPECT_FALSE(FindClose(search)) << "closed once only";
    }
    WIN32_FIND_DATAA data{};
    HANDLE search = FindFirstFileA(Path("a*b").c_str(), &data);
    EXPECT_EQ(data.nFileSizeLow, 5u);
    FindClose(search);
}

TEST_F(PlatformFilesTest, SeamCountsCallsAndMakesTheNthFailOrComeBackShort) {
    Write("a", "abcdefgh");
    HANDLE file =
        CreateFileA(Path("a").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char buffer[8];
    DWORD done = 0;
    // Moves the position to 2 while the seam is off, which is why the first counted read below
    // starts at "cd".
    ASSERT_TRUE(ReadFile(file, buffer, 2, &done, nullptr));
    EXPECT_EQ(filetest::Counted().reads, 0u) << "off until a test arms it";

    filetest::Reset();
    // The arguments are which read to affect, counted from here, and how many bytes it may move.
    // The first read passes untouched; the second asks for 3 bytes, gets "e" and leaves the
    // position at 5.
    filetest::FaultRead(2, 1);
    ASSERT_TRUE(ReadFile(file, buffer, 2, &done, nullptr));
    EXPECT_EQ(std::string(buffer, done), "cd");
    ASSERT_TRUE(ReadFile(file, buffer, 3, &done, nullptr));
    EXPECT_EQ(std::string(buffer, done), "e") << "short: one byte only, the position after it";
    // A count of -1 makes the read fail outright. The numbering starts again at this call, so 1
    // means the very next read, while the totals kept since Reset go on.
    filetest::FaultRead(1, -1);
    EXPECT_FALSE(ReadFile(file, buffer, 3, &done, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_READ_FAULT);
    // The fault is spent after one use, and the failed read didn't move the position: the rest of
    // the file from 5 on, "fgh", comes back.
    ASSERT_TRUE(ReadFile(file, buffer, 8, &done, nullptr));
    EXPECT_EQ(std::string(buffer, done), "fgh");
    const filetest::Calls calls = filetest::Counted();
    EXPECT_EQ(calls.reads, 4u);
    // The sizes are those asked for, not those moved, and the failed read is listed too: 2, 3, 3
    // and 8. The read made before Reset is missing.
    EXPECT_EQ(calls.readSizes, (std::vector<DWORD>{2, 3, 3, 8}));
    EXPECT_EQ(calls.writes, 0u);
    EXPECT_TRUE(CloseHandle(file));

    file = CreateFileA(Path("b").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A short write still returns success, so a caller must compare the count with what it asked
    // for: here 2 of 4 bytes.
    filetest::FaultWrite(1, 2);
    EXPECT_TRUE(WriteFile(file, "wxyz", 4, &done, nullptr));
    EXPECT_EQ(done, 2u);
    filetest::FaultWrite(1, -1);
    EXPECT_FALSE(WriteFile(file, "wxyz", 4, &done, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_WRITE_FAULT);
    EXPECT_TRUE(CloseHandle(file));
    // Only the two bytes of the short write reached the file; the failed write added none.
    EXPECT_EQ(Read("b"), "wx");

    // Renames and deletes: the nth fails and changes nothing.
    filetest::Reset();
    // MoveFileA and MoveFileExA share one count, so the second rename is the one that fails,
    // although it is the first call of its kind.
    filetest::FaultRename(2);
    EXPECT_TRUE(MoveFileA(Path("b").c_str(), Path("c").c_str()));
    EXPECT_FALSE(MoveFileExA(Path("c").c_str(), Path("d").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Read("c"), "wx");
    filetest::FaultDelete(1);
    EXPECT_FALSE(DeleteFileA(Path("c").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(fs::exists(folder_ / "c"));
    // The same deletion now succeeds, as the fault applied to one call only.
    EXPECT_TRUE(DeleteFileA(Path("c").c_str()));
    // Failed calls count as well: one rename and one deletion went through, and one of each was
    // made to fail.
    EXPECT_EQ(filetest::Counted().renames, 2u);
    EXPECT_EQ(filetest::Counted().deletes, 2u);
}

}  // namespace
