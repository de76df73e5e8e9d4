// Output files that appear under their names only when a run has succeeded. Until Commit() they
// are written into a private staging folder of this run beside their targets (one per target
// folder, named after the process); whatever way the run ends short of Commit(), the staging
// folders go with everything in them. What a process killed outright leaves behind is removed by
// the next run that writes into the same folder.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/ServicesTemporaryFiles.h"

namespace blockhost {

// An output that cannot be written, renamed or placed where it was asked for; the message names
// the file.
class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file that an output may not replace, with what it is to the run as a message names it ("the
// input series", "the backup of block calc's model file").
struct GuardedFile {
    std::filesystem::path path;
    std::string role;
};

// Files by their roles in a run, each known by the name it stands for (NameKey) and as the file
// found there when it was added (IdentityOf): where a run checks that no file serves it twice.
class FileRoles {
public:
    // The first role added for a name or a file is the one it keeps. Answers the name the file
    // stands for and the file found there, if any.
    std::pair<std::filesystem::path, std::optional<host::FileIdentity>> Add(const GuardedFile& file);
    // The role of the name `path` stands for, however written, or nullptr.
    const std::string* RoleOfName(const std::filesystem::path& path) const;
    // The role of a file known by its identity, under any name, or nullptr.
    const std::string* RoleOfFile(const host::FileIdentity& file) const;
    // The role of what `path` names: by its name, or as the file that lies there now.
    const std::string* RoleOf(const std::filesystem::path& path) const;
    bool Empty() const { return names_.empty(); }

    // What a message says of one file in two roles: "FILE is both ROLE and OTHER".
    static std::string Twice(const std::filesystem::path& file, const std::string& role, const std::string& other);

private:
    std::map<std::filesystem::path, std::string> names_;
    std::map<host::FileIdentity, std::string> files_;
};

// What an output is called in a message unless its caller says.
inline constexpr char AnOutput[] = "an output of this run";

// The name a path stands for, whichever way its folder is written (symbolic links, "..").
std::filesystem::path NameKey(const std::filesystem::path& file);
// The file at a path, following a symbolic link; nothing when none can be found there.
std::optional<host::FileIdentity> IdentityOf(const std::filesystem::path& file);

// "<prefix>PID.XXXXXX": the name of a folder that this run owns while it lasts (the X's for
// mkdtemp), which tells a later run whether its process is gone.
std::string RunFolderName(std::string_view prefix);
// Removes the folders in `folder` of runs that were killed outright (SIGKILL, a power cut) and so
// could not remove their own, in a detached process (RemoveDetached): a run never waits for what
// another left. A folder goes only when its name is exactly "<prefix>PID.<6 letters or digits>",
// it is a folder of this user, and its process no longer exists: a run still going keeps its
// files, and nothing else is touched.
void RemoveAbandonedRunFolders(const std::filesystem::path& folder, std::string_view prefix);

class PendingFiles {
public:
    // Takes a staging folder to remove, with what is left in it, when the files are committed or
    // discarded; without one, it is removed at once.
    using FolderDiscard = std::function<void(std::filesystem::path)>;

    // No output may replace one of `guarded` (the files the run reads or its blocks rewrite), under
    // any name: neither the file found at its name now nor whatever lies at that name later.
    explicit PendingFiles(const std::vector<GuardedFile>& guarded = {}, FolderDiscard discard = {});
    // The same with the guarded files already known by their roles (RunFiles::Guarded).
    PendingFiles(FileRoles guarded, FolderDiscard discard);
    PendingFiles(const PendingFiles&) = delete;
    PendingFiles& operator=(const PendingFiles&) = delete;
    ~PendingFiles();

    // Throws OutputError when target could not take an output: something other than a regular
    // file lies at its name (a folder, symbolic link, FIFO or device), it is one of the guarded
    // files, or its name is too long for its folder. Creates nothing. `role` names the output in
    // the message ("the scalar output (-o)").
    void Check(const std::filesystem::path& target, const std::string& role = AnOutput) const;
    // Checks target and starts its file; the answer identifies it in Write and Close. Throws
    // OutputError, also for a target that another output of the run already has.
    std::size_t Open(const std::filesystem::path& target, const std::string& role = AnOutput);
    // Numbered files in one folder, <stem><N><suffix> for N = 1, 2, ... up to `last` at most (the
    // files of a recorded matrix after every step): kept as one entry however many there are.
    // Their names are checked by the caller (Check on the longest, and on what lies at them).
    std::size_t AddSeries(const std::filesystem::path& folder, std::string stem, std::string suffix, std::int64_t last,
                          const std::string& role = AnOutput);
    // Starts the next file of the series, number `number`, which must be one more than the last;
    // the answer identifies it in Write and Close, until the next file of the series starts.
    std::size_t OpenNext(std::size_t series, std::int64_t number);
    void Write(std::size_t file, std::string_view text);
    // Ends a file early, so that many of them hold no descriptors.
    void Close(std::size_t file);
    // A file that the committed outputs must not lie beside (a step file of an earlier run): it
    // goes with the commit, all or nothing with the rest, unless an output of the run takes its
    // name (a file of a series counts as far as the series got). Throws OutputError as Check.
    void Remove(const std::filesystem::path& target, const std::string& role = AnOutput);
    // Whether `name` is where an output goes, or a file that goes with the commit: what lies there
    // is the run's output once committed, and the user's file until then.
    bool IsOutputName(const std::filesystem::path& name) const;
    // Closes every file and renames each onto its target (and removes what is to go), all or
    // nothing: when one cannot take its place, the targets already replaced get their earlier
    // files back (or are removed when they had none). Throws OutputError. When `interrupted`
    // answers true before half of the files are in place, they are put back the same way and the
    // answer is false: nothing has changed. Past half way the commit ends (true).
    bool Commit(const std::function<bool()>& interrupted = {});
    // For tests: the nth replacement of a target in Commit (from 1) fails as if the file system
    // had refused it; 0 fails none.
    void FailReplacement(std::size_t nth) { failReplacement_ = nth; }

private:
    enum class Kind { File, Series, Removal };
    struct Entry {
        Kind kind = Kind::File;
        std::filesystem::path target;  // a series: its folder
        std::filesystem::path staged;  // a series: its staging folder; a removal: nothing
        std::FILE* stream = nullptr;
        std::string stem, suffix;  // a series' names
        std::int64_t count = 0;    // a series' files so far
        std::int64_t last = 0;     // the most it may have
        std::string role;          // what it is, for messages
    };
    struct Placement {
        std::filesystem::path target;
        std::filesystem::path staged;  // empty: the target is to go
        const std::string* role = nullptr;
    };
    const std::filesystem::path& StagingFolder(const std::filesystem::path& target);
    // Each target once: a second output at a name would silently replace the first.
    void Claim(const std::filesystem::path& target, const std::string& role);
    void CheckPlace(const std::filesystem::path& target, const std::string& role) const;
    // The nth file to place, counting the files of each series.
    Placement PlacementAt(std::size_t n, const std::vector<std::size_t>& starts) const;
    std::FILE* OpenStaged(const std::filesystem::path& staged, const std::filesystem::path& target);
    void Discard() noexcept;
    void DiscardFolder(const std::filesystem::path& folder) noexcept;

    FileRoles guarded_;
    FolderDiscard discard_;
    std::map<std::filesystem::path, std::filesystem::path> staging_;  // target folder -> its staging folder
    std::vector<Entry> entries_;
    std::map<std::filesystem::path, std::string> claimed_;  // each output's name and role
    bool committed_ = false;
    std::size_t failReplacement_ = 0;
};

}  // namespace blockhost
