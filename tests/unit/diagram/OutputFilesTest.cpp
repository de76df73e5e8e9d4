// Output files appear only on Commit; a failed run leaves the folder as it was, and an output
// never replaces anything but a regular file that the run does not read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/OutputFiles.h"
#include "tests/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

class OutputFilesTest : public ScratchFolderTest {
protected:
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(OutputFilesTest, FilesReplaceTheirTargetsOnlyOnCommit) {
    std::ofstream(folder_ / "run.csv") << "old\n";
    {
        host::PendingFiles files;
        const std::size_t run = files.Open(folder_ / "run.csv");
        files.Write(run, "step\n");
        const std::size_t matrix = files.Open(folder_ / "m.X.csv");
        files.Write(matrix, "1,2\n");
        files.Close(matrix);
        files.Write(run, "1\n");
        EXPECT_EQ(Read("run.csv"), "old\n");
        // Until then the run's files wait in one folder of its own beside the targets.
        const std::vector<std::string> waiting = Names();
        ASSERT_EQ(waiting.size(), 2u);
        EXPECT_TRUE(waiting[0].starts_with(".blockhost-run.")) << waiting[0];
        EXPECT_TRUE(fs::is_directory(folder_ / waiting[0]));
        files.Commit();
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"m.X.csv", "run.csv"}));
    EXPECT_EQ(Read("run.csv"), "step\n1\n");
    EXPECT_EQ(Read("m.X.csv"), "1,2\n");
    struct stat info {};
    ASSERT_EQ(::stat((folder_ / "m.X.csv").c_str(), &info), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST_F(OutputFilesTest, WithoutCommitNothingIsLeft) {
    std::ofstream(folder_ / "run.csv") << "old\n";
    fs::create_directory(folder_ / "matrices");
    {
        host::PendingFiles files;
        files.Write(files.Open(folder_ / "run.csv"), "partial");
        files.Write(files.Open(folder_ / "matrices" / "m.X.csv"), "1\n");
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"matrices", "run.csv"}));
    EXPECT_TRUE(fs::is_empty(folder_ / "matrices"));
    EXPECT_EQ(Read("run.csv"), "old\n");
}

TEST_F(OutputFilesTest, TargetsThatCannotTakeAnOutputAreRefusedBeforeAnythingIsCreated) {
    const fs::path input = Write("diagram.toml", "steps = 1\n");
    fs::create_hard_link(input, folder_ / "same-as-input.csv");
    Write("regular.csv", "old\n");
    fs::create_directory(folder_ / "folder.csv");
    fs::create_symlink("regular.csv", folder_ / "link.csv");
    fs::create_symlink("nowhere.csv", folder_ / "dangling.csv");
    ASSERT_EQ(::mkfifo((folder_ / "fifo.csv").c_str(), 0600), 0);
    const std::vector<std::string> before = Names();
    struct Case {
        fs::path target;
        std::string message;
    };
    const Case cases[] = {
        {folder_ / "folder.csv", "is a folder, not a regular file"},
        {folder_ / "link.csv", "is a symbolic link, not a regular file"},
        {folder_ / "dangling.csv", "is a symbolic link, not a regular file"},
        {folder_ / "fifo.csv", "is a FIFO, not a regular file"},
        {"/dev/null", "is a device, not a regular file"},
        {input, "is one of the files this run reads"},
        {folder_ / "same-as-input.csv", "is one of the files this run reads"},
        {folder_ / std::string(300, 'x'), "cannot be written: File name too long"},
        {folder_ / "missing" / "run.csv", "cannot create output files in its folder: No such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.string());
        host::PendingFiles files({input});
        try {
            files.Open(c.target);
            ADD_FAILURE() << "opened";
        } catch (const host::OutputError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.target.string() + ": ", 0), 0u) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_EQ(Names(), before);
    }
    EXPECT_EQ(Read("regular.csv"), "old\n");
    EXPECT_EQ(Read("diagram.toml"), "steps = 1\n");
}

TEST_F(OutputFilesTest, ATargetThatBecomesAFolderFailsTheCommitBeforeAnyFileAppears) {
    {
        host::PendingFiles files;
        files.Write(files.Open(folder_ / "run.csv"), "step\n");
        files.Write(files.Open(folder_ / "m.X.csv"), "1\n");
        fs::create_directory(folder_ / "m.X.csv");
        EXPECT_THROW(files.Commit(), host::OutputError);
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"m.X.csv"}));
    EXPECT_TRUE(fs::is_directory(folder_ / "m.X.csv"));
}

}  // namespace
