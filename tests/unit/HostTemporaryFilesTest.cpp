// The end-of-run removal of the temporary files plug-ins register: only a file a plug-in made, as
// it left it, goes; a file someone else made or changed stays, even at the inode number of the
// plug-in's file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "abi/HostServices.h"
#include "host/ServicesTemporaryFiles.h"
#include "platform/WinFile.h"
#include "tests/HostFixture.h"
#include "tests/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

class HostTemporaryFilesTest : public ScratchFolderTestOf<HostFixture> {
protected:
    std::string Path(const std::string& name) const { return (folder_ / name).string(); }

    // As a plug-in makes a file: through the platform's calls (disposition CREATE_NEW or
    // CREATE_ALWAYS).
    void Make(const std::string& name, const std::string& text, platform::DWORD disposition = platform::CREATE_NEW) {
        const platform::HANDLE file = platform::CreateFileA(Path(name).c_str(), platform::GENERIC_WRITE, 0, nullptr,
                                                            disposition, platform::FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, platform::INVALID_HANDLE_VALUE) << name;
        platform::DWORD done = 0;
        EXPECT_EQ(platform::WriteFile(file, text.data(), static_cast<platform::DWORD>(text.size()), &done, nullptr), 1);
        EXPECT_EQ(platform::CloseHandle(file), 1);
    }
    // As the user (or any other program) saves a file: not through the platform.
    void Save(const std::string& name, const std::string& text) const {
        std::ofstream(folder_ / name, std::ios::binary | std::ios::trunc) << text;
    }
    void Register(const std::string& name) const { ASSERT_EQ(kivTMPRememberFileName(-1, Path(name).c_str()), 1); }
    ino_t Inode(const std::string& name) const {
        struct stat info {};
        return ::lstat(Path(name).c_str(), &info) == 0 ? info.st_ino : 0;
    }
};

TEST_F(HostTemporaryFilesTest, OnlyAFileAPluginMadeGoesAsThePluginLeftIt) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> act;  // registers on the way
        bool kept;
    };
    const Case cases[] = {
        {"made, then registered",
         [this](const std::string& n) {
             Make(n, "backup");
             Register(n);
         },
         false},
        {"registered, then made",
         [this](const std::string& n) {
             Register(n);
             Make(n, "backup");
         },
         false},
        {"registered, then made beside and renamed there",
         [this](const std::string& n) {
             Register(n);
             Make(n + ".tmp", "backup");
             ASSERT_EQ(platform::MoveFileExA(Path(n + ".tmp").c_str(), Path(n).c_str(), 0), 1);
         },
         false},
        {"made, registered, then made again over itself",
         [this](const std::string& n) {
             Make(n, "backup");
             Register(n);
             Make(n, "a longer backup", platform::CREATE_ALWAYS);
         },
         false},
        {"registered, then saved by someone else",
         [this](const std::string& n) {
             Register(n);
             Save(n, "the user's");
         },
         true},
        {"registered, made, then saved over by someone else",
         [this](const std::string& n) {
             Register(n);
             Make(n, "backup");
             Save(n, "the user's");
         },
         true},
        {"made, registered, then saved over by someone else",
         [this](const std::string& n) {
             Make(n, "backup");
             Register(n);
             Save(n, "the user's");
         },
         true},
    };
    const std::uint64_t mark = host::TemporaryFilesMark();
    int i = 0;
    for (const Case& c : cases) c.act("case" + std::to_string(i++) + ".res");
    host::DeleteTemporaryFilesSince(mark);
    i = 0;
    for (const Case& c : cases)
        EXPECT_EQ(fs::exists(folder_ / ("case" + std::to_string(i++) + ".res")), c.kept) << c.name;
    EXPECT_EQ(host::RememberedTemporaryFileCount(), 0u);
}

// The plug-in's file is removed and the user saves one at its name, which gets the freed inode
// number (an unlink followed at once by a create mostly reuses it: tried a bounded number of
// times, until it does). Whether the name held the plug-in's file at its registration or was
// free, the user's file stays.
TEST_F(HostTemporaryFilesTest, AFileSavedAtTheNameUnderTheSameInodeStays) {
    for (const bool madeBeforeRegistering : {true, false}) {
        SCOPED_TRACE(madeBeforeRegistering ? "made, then registered" : "registered, then made");
        const std::string name = madeBeforeRegistering ? "before.res" : "after.res";
        const std::uint64_t mark = host::TemporaryFilesMark();
        bool reused = false;
        for (int attempt = 0; attempt < 200 && !reused; ++attempt) {
            fs::remove(folder_ / name);
            if (!madeBeforeRegistering) Register(name);
            Make(name, "backup");
            if (madeBeforeRegistering) Register(name);
            const ino_t plugins = Inode(name);
            ASSERT_NE(plugins, 0u);
            ASSERT_TRUE(fs::remove(folder_ / name));
            Save(name, "the user's");
            reused = Inode(name) == plugins;
        }
        if (!reused) GTEST_SKIP() << "the file system never reused an inode number at once";
        host::DeleteTemporaryFilesSince(mark);
        EXPECT_EQ(Read(name), "the user's");
    }
}

}  // namespace
