// Output files appear only on Commit; a failed run leaves the folder as it was, and an output
// never replaces anything but a regular file that the run does not read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "blockhost/FolderRemoval.h"
#include "blockhost/OutputFiles.h"
#include "tests/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

class OutputFilesTest : public ScratchFolderTest {
protected:
    std::vector<std::string> Names(const std::string& sub = "") const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_ / sub)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// A process that has ended and been reaped: its pid names nothing alive.
pid_t DeadPid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

TEST_F(OutputFilesTest, FilesReplaceTheirTargetsOnlyOnCommit) {
    std::ofstream(folder_ / "run.csv") << "old\n";
    {
        blockhost::PendingFiles files;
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
        blockhost::PendingFiles files;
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
    // A guarded file known by a symbolic link to it: the file it leads to is the one guarded.
    Write("series.csv", "step\n");
    fs::create_symlink("series.csv", folder_ / "series-link.csv");
    const long nameMax = ::pathconf(folder_.c_str(), _PC_NAME_MAX);
    ASSERT_GT(nameMax, 0);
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
        {input, " is both the scalar output and the diagram"},
        {folder_ / "same-as-input.csv", " is both the scalar output and the diagram"},
        // By name too: a file the run reads may come to its name only while the run lasts.
        {folder_ / "later.toml", " is both the scalar output and the tool script"},
        {folder_ / "series.csv", " is both the scalar output and the input series"},
        {folder_ / std::string(300, 'x'), "cannot be written: File name too long"},
        {folder_ / std::string(static_cast<std::size_t>(nameMax) + 1, 'x'), "cannot be written: File name too long"},
        {folder_ / "missing" / "run.csv", "cannot create output files in its folder: No such file"},
        // Beside them, names at the edge that do take an output (no message): the longest name the
        // folder takes, and a name that merely begins with "..".
        {folder_ / std::string(static_cast<std::size_t>(nameMax), 'x'), ""},
        {folder_ / "..run.csv", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.string());
        {
            blockhost::PendingFiles files({{input, "the diagram"},
                                           {folder_ / "later.toml", "the tool script"},
                                           {folder_ / "series-link.csv", "the input series"}});
            try {
                files.Open(c.target, "the scalar output");
                EXPECT_EQ(c.message, "") << "opened";
            } catch (const blockhost::OutputError& e) {
                EXPECT_NE(c.message, "") << e.what();
                EXPECT_EQ(std::string(e.what()).rfind(c.target.string(), 0), 0u) << e.what();
                EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            }
        }
        EXPECT_EQ(Names(), before);
    }
    EXPECT_EQ(Read("regular.csv"), "old\n");
    EXPECT_EQ(Read("diagram.toml"), "steps = 1\n");
}

TEST_F(OutputFilesTest, ATargetThatBecomesAFolderFailsTheCommitBeforeAnyFileAppears) {
    {
        blockhost::PendingFiles files;
        files.Write(files.Open(folder_ / "run.csv"), "step\n");
        files.Write(files.Open(folder_ / "m.X.csv"), "1\n");
        fs::create_directory(folder_ / "m.X.csv");
        EXPECT_THROW(files.Commit(), blockhost::OutputError);
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"m.X.csv"}));
    EXPECT_TRUE(fs::is_directory(folder_ / "m.X.csv"));
}

// However far the renames got, a failed commit leaves every target as the run found it: a file
// it replaced, a numbered file of a series, a file it removed.
TEST_F(OutputFilesTest, ACommitFailingAtAnyReplacementPutsEveryTargetBack) {
    Write("a.csv", "old a\n");
    Write("sub/c.csv", "old c\n");
    Write("s2.csv", "old s2\n");
    Write("stale.csv", "stale\n");
    struct stat before {};
    ASSERT_EQ(::stat((folder_ / "a.csv").c_str(), &before), 0);
    const fs::path targets[] = {folder_ / "a.csv", folder_ / "b.csv", folder_ / "sub" / "c.csv"};
    const auto write = [&](blockhost::PendingFiles& files) {
        files.Write(files.Open(targets[0]), "new\n");
        files.Remove(folder_ / "stale.csv");
        const std::size_t series = files.AddSeries(folder_, "s", ".csv", 5);
        for (int n = 1; n <= 2; ++n) {
            files.Write(files.OpenNext(series, n), "new\n");
            files.Close(series);
        }
        for (const fs::path& target : {targets[1], targets[2]}) files.Write(files.Open(target), "new\n");
    };
    // In the order of placing: a.csv, (stale.csv goes), s1.csv, s2.csv, b.csv, sub/c.csv.
    const fs::path placed[] = {targets[0], folder_ / "s1.csv", folder_ / "s2.csv", targets[1], targets[2]};
    for (std::size_t failing = 1; failing <= std::size(placed); ++failing) {
        SCOPED_TRACE(failing);
        {
            blockhost::PendingFiles files;
            write(files);
            files.FailReplacement(failing + (failing > 1 ? 1 : 0));
            try {
                files.Commit();
                ADD_FAILURE() << "committed";
            } catch (const blockhost::OutputError& e) {
                EXPECT_EQ(std::string(e.what()),
                          placed[failing - 1].string() + ": cannot replace: " + std::strerror(EIO));
            }
        }
        EXPECT_EQ(Names(), (std::vector<std::string>{"a.csv", "s2.csv", "stale.csv", "sub"}));
        EXPECT_EQ(Names("sub"), std::vector<std::string>{"c.csv"});
        EXPECT_EQ(Read("a.csv"), "old a\n");
        EXPECT_EQ(Read("sub/c.csv"), "old c\n");
        EXPECT_EQ(Read("s2.csv"), "old s2\n");
        EXPECT_EQ(Read("stale.csv"), "stale\n");
        struct stat after {};
        ASSERT_EQ(::stat((folder_ / "a.csv").c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the very file the run found";
        EXPECT_EQ(after.st_nlink, 1u);
    }
    // A signal while the six are placed (stale.csv's removal counts): until half of them are in
    // place the commit goes back and answers false, nothing changed; from there it goes on.
    for (std::size_t from = 1; from <= 4; ++from) {
        SCOPED_TRACE("a signal before placement " + std::to_string(from));
        std::size_t asked = 0;
        bool committed = false;
        {
            blockhost::PendingFiles files;
            write(files);
            committed = files.Commit([&] { return ++asked >= from; });
        }
        EXPECT_EQ(committed, from == 4);
        if (committed) break;
        EXPECT_EQ(Names(), (std::vector<std::string>{"a.csv", "s2.csv", "stale.csv", "sub"}));
        for (const char* name : {"a.csv", "s2.csv", "sub/c.csv"}) EXPECT_TRUE(Read(name).starts_with("old")) << name;
        EXPECT_EQ(Read("stale.csv"), "stale\n");
    }
    EXPECT_EQ(Read("a.csv"), "new\n");
    {
        blockhost::PendingFiles files;
        write(files);
        files.Commit();
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.csv", "b.csv", "s1.csv", "s2.csv", "sub"}));
    EXPECT_EQ(Names("sub"), std::vector<std::string>{"c.csv"});
    for (const char* name : {"a.csv", "b.csv", "s1.csv", "s2.csv", "sub/c.csv"}) EXPECT_EQ(Read(name), "new\n") << name;
}

// A run that ends early (a block asked to stop) writes fewer numbered files than it might have:
// an earlier run's files go from where this one stopped, and those it wrote over stay its own, as
// does a file that another output of the run puts at such a name.
TEST_F(OutputFilesTest, AnEarlierSeriesGoesBeyondWhereThisOneStopped) {
    for (const char* name : {"s1.csv", "s3.csv", "s4.csv", "s7.csv", "s9.csv"}) Write(name, "earlier\n");
    {
        blockhost::PendingFiles files;
        const std::size_t series = files.AddSeries(folder_, "s", ".csv", 5);
        files.Write(files.Open(folder_ / "s7.csv"), "an output\n");
        for (const char* name : {"s1.csv", "s3.csv", "s4.csv", "s7.csv", "s9.csv"}) files.Remove(folder_ / name);
        for (int n = 1; n <= 2; ++n) {
            files.Write(files.OpenNext(series, n), "new\n");
            files.Close(series);
        }
        files.Commit();
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"s1.csv", "s2.csv", "s7.csv"}));
    EXPECT_EQ(Read("s1.csv"), "new\n");
    EXPECT_EQ(Read("s7.csv"), "an output\n");
}

// Two outputs at one name would silently replace each other: whichever way the name is written,
// and a file that a series of numbered files will write (whichever comes first), are refused.
TEST_F(OutputFilesTest, TwoOutputsAtOneNameAreRefused) {
    fs::create_directory(folder_ / "sub");
    fs::create_directory_symlink(folder_, folder_ / "here");
    struct Case {
        fs::path first, second;  // empty: the series m.step1.csv to m.step5.csv
        bool refused;
    };
    const Case cases[] = {
        {folder_ / "o.csv", folder_ / "o.csv", true},
        {folder_ / "o.csv", folder_ / "sub" / ".." / "o.csv", true},
        {folder_ / "o.csv", folder_ / "here" / "o.csv", true},
        {folder_ / "m.step3.csv", {}, true},   // the series below writes it
        {folder_ / "m.step5.csv", {}, true},   // its last number
        {folder_ / "m.step6.csv", {}, false},  // beyond its last number
        {folder_ / "m.step03.csv", {}, false},
        {{}, folder_ / "m.step2.csv", true},  // the series first
        {{}, folder_ / "here" / "m.step5.csv", true},
        {{}, folder_ / "m.step6.csv", false},
        {folder_ / "o.csv", folder_ / "p.csv", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first.string() + " " + c.second.string());
        blockhost::PendingFiles files;
        const std::string first = c.first.empty() ? "the series" : "the first output";
        const std::string second = c.second.empty() ? "the series" : "the second output";
        if (c.first.empty())
            files.AddSeries(folder_, "m.step", ".csv", 5, first);
        else
            files.Open(c.first, first);
        try {
            if (c.second.empty())
                files.AddSeries(folder_, "m.step", ".csv", 5, second);
            else
                files.Open(c.second, second);
            EXPECT_FALSE(c.refused);
        } catch (const blockhost::OutputError& e) {
            EXPECT_TRUE(c.refused) << e.what();
            // The later one is named first when a file comes second, the earlier when a series does.
            std::string message = " is both ";
            message.append(c.second.empty() ? first : second).append(" and ").append(c.second.empty() ? second : first);
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
}

// A run killed outright leaves its staging folder; the next run into that folder removes it, and
// nothing else: not a folder of a run still going, nor anything that merely looks like one.
TEST_F(OutputFilesTest, TheStagingFoldersOfRunsThatNoLongerExistAreRemovedWhenARunStarts) {
    const std::string dead = std::to_string(DeadPid());
    const std::string prefix = ".blockhost-run.";
    struct Case {
        std::string name;
        char kind;  // 'd' folder, 'f' file, 'l' symbolic link to the folder "elsewhere"
        bool removed;
    };
    std::vector<Case> cases = {
        {prefix + dead + ".aB3xYz", 'd', true},
        {prefix + dead + ".000000", 'd', true},
        {prefix + std::to_string(::getppid()) + ".aB3xYz", 'd', false},  // alive
        {prefix + std::to_string(::getpid()) + ".aB3xYz", 'd', false},   // this process
        {prefix + "aB3xYz", 'd', false},
        {prefix + dead + ".aB3xY", 'd', false},
        {prefix + dead + ".aB3xYz.old", 'd', false},
        {prefix + dead + ".aB-xYz", 'd', false},
        {prefix + "0" + dead + ".aB3xYz", 'd', false},
        {prefix + "99999999999999999999.aB3xYz", 'd', false},
        {prefix + "-" + dead + ".aB3xYz", 'd', false},
        {"blockhost-run." + dead + ".aB3xYz", 'd', false},
        {prefix + dead + ".file01", 'f', false},
        {prefix + dead + ".link01", 'l', false},
    };
    Write("elsewhere/kept.csv", "kept\n");
    for (const Case& c : cases) {
        const fs::path path = folder_ / c.name;
        if (c.kind == 'd')
            Write(c.name + "/run.csv", "partial\n");
        else if (c.kind == 'f')
            Write(c.name, "a file\n");
        else
            fs::create_directory_symlink(folder_ / "elsewhere", path);
    }
    if (::geteuid() == 0) {
        // Another user's folder is theirs to clean up.
        const std::string theirs = prefix + dead + ".other1";
        Write(theirs + "/run.csv", "theirs\n");
        ASSERT_EQ(::chown((folder_ / theirs).c_str(), 12345, 12345), 0);
        cases.push_back({theirs, 'd', false});
    }

    blockhost::PendingFiles files;
    files.Open(folder_ / "run.csv");
    // A process of their own removes them: the run does not wait, the test does (a while).
    const auto settled = [&] {
        return std::all_of(cases.begin(), cases.end(), [&](const Case& c) {
            return !c.removed || !fs::exists(fs::symlink_status(folder_ / c.name));
        });
    };
    for (int wait = 0; wait < 600 && !settled(); ++wait) ::usleep(50000);
    for (const Case& c : cases) EXPECT_EQ(fs::exists(fs::symlink_status(folder_ / c.name)), !c.removed) << c.name;
    EXPECT_EQ(Read("elsewhere/kept.csv"), "kept\n");
}

// A run removes its folders itself one entry at a time, asking before each whether there is
// still time; what is left when there is none goes to a process of its own.
TEST_F(OutputFilesTest, FoldersAreRemovedHereWhileThereIsTimeAndTheRestByAProcessOfItsOwn) {
    struct Case {
        int allowed;  // how many times the time may answer yes
        int asked;    // how many times it is asked: before each of the five entries, until a no
    };
    for (const Case c : {Case{100, 5}, Case{2, 3}, Case{0, 1}}) {
        SCOPED_TRACE(c.allowed);
        const fs::path tree = folder_ / ("tree" + std::to_string(c.allowed));
        for (int n = 0; n < 5; ++n) Write(tree.filename().string() + "/" + std::to_string(n) + "/f", "x\n");
        int asked = 0;
        blockhost::RemoveFolders({tree}, [&] { return asked++ < c.allowed; });
        EXPECT_EQ(asked, c.asked);
        if (c.allowed >= 5) {
            EXPECT_FALSE(fs::exists(tree)) << "all of it removed here, at once";
        }
        for (int wait = 0; wait < 600 && fs::exists(tree); ++wait) ::usleep(50000);
        EXPECT_FALSE(fs::exists(tree));
    }
}

// What goes to a process of its own is removed however its caller ends, and keeps nobody waiting:
// that process holds none of the caller's descriptors (a reader of the caller's output sees its
// end when the caller ends, not when the removal does), and lives in a session of its own (a
// signal to the caller's process group, as GNU timeout sends, does not cut the removal short).
TEST_F(OutputFilesTest, ADetachedRemovalHoldsNothingOfItsCallerAndOutlivesItsGroup) {
    for (const bool signalTheGroup : {false, true}) {
        SCOPED_TRACE(signalTheGroup ? "a signal to the caller's group" : "a reader of the caller's output");
        const fs::path tree = folder_ / (signalTheGroup ? "group" : "reader");
        // Enough names to keep a process busy for a good part of a second (links are made faster
        // than they are removed).
        const fs::path file = Write(tree.filename().string() + "/file", "x");
        for (int d = 0; d < 100; ++d) {
            fs::create_directories(tree / std::to_string(d));
            for (int f = 0; f < 150; ++f) fs::create_hard_link(file, tree / std::to_string(d) / std::to_string(f));
        }
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        const pid_t caller = ::fork();
        ASSERT_GE(caller, 0);
        if (caller == 0) {
            ::setpgid(0, 0);
            ::close(ends[0]);
            ::dup2(ends[1], STDOUT_FILENO);
            ::dup2(ends[1], STDERR_FILENO);
            blockhost::RemoveDetached({tree});
            if (signalTheGroup) ::kill(0, SIGTERM);
            ::_exit(0);
        }
        ::close(ends[1]);
        char byte = 0;
        while (::read(ends[0], &byte, 1) > 0) {
        }
        ::close(ends[0]);
        if (!signalTheGroup) {
            EXPECT_TRUE(fs::exists(tree)) << "the caller's output ended only with the removal";
        }
        int status = 0;
        ASSERT_EQ(::waitpid(caller, &status, 0), caller);
        for (int wait = 0; wait < 600 && fs::exists(tree); ++wait) ::usleep(50000);
        EXPECT_FALSE(fs::exists(tree));
    }
}

}  // namespace
