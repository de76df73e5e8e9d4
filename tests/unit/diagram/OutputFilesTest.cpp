// Output files appear only on Commit; a failed run leaves the folder as it was.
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
        files.WriteWhole(folder_ / "m.X.csv", "1,2\n");
        files.Write(run, "1\n");
        EXPECT_EQ(Read("run.csv"), "old\n");
        EXPECT_EQ(Names().size(), 3u);  // the old file and two temporary ones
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
    {
        host::PendingFiles files;
        files.Write(files.Open(folder_ / "run.csv"), "partial");
        files.WriteWhole(folder_ / "m.X.csv", "1\n");
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"run.csv"}));
    EXPECT_EQ(Read("run.csv"), "old\n");
}

TEST_F(OutputFilesTest, AFolderThatCannotTakeFilesIsReported) {
    host::PendingFiles files;
    EXPECT_THROW(files.Open(folder_ / "missing" / "run.csv"), host::OutputError);
}

TEST_F(OutputFilesTest, ATargetThatIsAFolderFailsTheCommitBeforeAnyFileAppears) {
    fs::create_directory(folder_ / "m.X.csv");
    {
        host::PendingFiles files;
        files.Write(files.Open(folder_ / "run.csv"), "step\n");
        files.WriteWhole(folder_ / "m.X.csv", "1\n");
        EXPECT_THROW(files.Commit(), host::OutputError);
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"m.X.csv"}));
    EXPECT_TRUE(fs::is_directory(folder_ / "m.X.csv"));
}

}  // namespace
