#include "blockhost/OutputFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "blockhost/FolderRemoval.h"
#include "host/PathRoots.h"
#include "host/ShownText.h"

namespace blockhost {

using host::EscapedText;
using host::FileIdentity;

namespace fs = std::filesystem;

namespace {

// A staging folder is named ".blockhost-run.PID.XXXXXX" after the process that writes into it, so
// that a later run can tell one whose process is gone from one still in use.
constexpr std::string_view StagingPrefix = ".blockhost-run.";
constexpr std::string_view UniqueSuffix = ".XXXXXX";

std::string StagingName() {
    return RunFolderName(StagingPrefix);
}

// The process whose run folder (prefix, PID, unique part) a name is, or 0 when the name is not one.
pid_t RunFolderOwner(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix) || name.size() < prefix.size() + 1 + UniqueSuffix.size()) return 0;
    const std::string_view unique = name.substr(name.size() - UniqueSuffix.size() + 1);
    const std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - UniqueSuffix.size());
    if (name[name.size() - UniqueSuffix.size()] != '.' || digits[0] == '0' ||
        !std::all_of(unique.begin(), unique.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }))
        return 0;
    pid_t pid = 0;
    const auto read = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    return read.ec == std::errc() && read.ptr == digits.data() + digits.size() ? pid : 0;
}

[[noreturn]] void Fail(const fs::path& file, const std::string& what) {
    throw OutputError(EscapedText(file.string()) + ": " + what);
}

// One file in two roles of the run.
[[noreturn]] void FailTwice(const fs::path& file, const std::string& role, const std::string& other) {
    throw OutputError(FileRoles::Twice(file, role, other));
}

[[noreturn]] void FailErrno(const fs::path& file, const std::string& what, int error = errno) {
    Fail(file, what + ": " + std::strerror(error));
}

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

fs::path FolderOf(const fs::path& target) {
    return fs::absolute(target).lexically_normal().parent_path();
}

// Whether name is <stem><N><suffix> for a number N from 1 to last, written without leading zeros.
bool InSeries(const std::string& name, const std::string& stem, const std::string& suffix, std::int64_t last) {
    if (name.size() <= stem.size() + suffix.size() || !name.starts_with(stem) || !name.ends_with(suffix)) return false;
    const std::string_view digits(name.data() + stem.size(), name.size() - stem.size() - suffix.size());
    std::int64_t number = 0;
    const auto read = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    return read.ec == std::errc() && read.ptr == digits.data() + digits.size() && digits[0] != '0' && number >= 1 &&
           number <= last;
}

}  // namespace

fs::path NameKey(const fs::path& file) {
    // The name as the host's file services read it ('\' a separator): a file the host opens is
    // known by the name it opens, and a name that only blockhost opens literally meets the names
    // it could be mistaken for, so that a guard refuses rather than misses.
    const std::optional<std::string> read = host::HostFileName(file.native());
    const fs::path name = read ? fs::path(*read) : file;
    std::error_code error;
    const fs::path folder = fs::weakly_canonical(FolderOf(name), error);
    return (error ? FolderOf(name) : folder) / name.filename();
}

std::optional<FileIdentity> IdentityOf(const fs::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

std::pair<fs::path, std::optional<FileIdentity>> FileRoles::Add(const GuardedFile& file) {
    std::optional<FileIdentity> identity = IdentityOf(file.path);
    if (identity) files_.emplace(*identity, file.role);
    // By name as well: a plug-in or the tool may put a new file at the name meanwhile.
    fs::path name = NameKey(file.path);
    names_.emplace(name, file.role);
    return {std::move(name), identity};
}

const std::string* FileRoles::RoleOfName(const fs::path& path) const {
    const auto found = names_.find(NameKey(path));
    return found != names_.end() ? &found->second : nullptr;
}

const std::string* FileRoles::RoleOfFile(const FileIdentity& file) const {
    const auto found = files_.find(file);
    return found != files_.end() ? &found->second : nullptr;
}

const std::string* FileRoles::RoleOf(const fs::path& path) const {
    if (const std::string* role = RoleOfName(path)) return role;
    const auto identity = IdentityOf(path);
    return identity ? RoleOfFile(*identity) : nullptr;
}

std::string FileRoles::Twice(const fs::path& file, const std::string& role, const std::string& other) {
    return EscapedText(file.string()) + " is both " + role + " and " + other;
}

std::string RunFolderName(std::string_view prefix) {
    return std::string(prefix) + std::to_string(::getpid()) + std::string(UniqueSuffix);
}

void RemoveAbandonedRunFolders(const fs::path& folder, std::string_view prefix) {
    std::vector<fs::path> abandoned;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const pid_t owner = RunFolderOwner(entry->path().filename().native(), prefix);
        if (owner <= 0 || owner == ::getpid()) continue;
        if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
        struct stat info {};
        if (::lstat(entry->path().c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid())
            abandoned.push_back(entry->path());
    }
    // However much they hold, this run does not wait for them.
    RemoveDetached(abandoned);
}

PendingFiles::PendingFiles(FileRoles guarded, FolderDiscard discard)
    : guarded_(std::move(guarded)), discard_(std::move(discard)) {}

PendingFiles::PendingFiles(const std::vector<GuardedFile>& guarded, FolderDiscard discard)
    : discard_(std::move(discard)) {
    for (const GuardedFile& file : guarded) guarded_.Add(file);
}

PendingFiles::~PendingFiles() {
    if (!committed_) Discard();
}

void PendingFiles::Discard() noexcept {
    for (Entry& entry : entries_) {
        if (entry.stream != nullptr) std::fclose(entry.stream);
        entry.stream = nullptr;
    }
    for (const auto& [folder, staging] : staging_) DiscardFolder(staging);
}

void PendingFiles::DiscardFolder(const fs::path& folder) noexcept {
    if (discard_) {
        try {
            discard_(folder);
            return;
        } catch (...) {  // no memory to note it: removed now instead
        }
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

void PendingFiles::Check(const fs::path& target, const std::string& role) const {
    const std::string name = target.filename().string();
    if (name.empty() || name == "." || name == "..") Fail(target, "names no file");
    const fs::path folder = FolderOf(target);
    errno = 0;
    const long nameMax = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if ((nameMax > 0 && name.size() > static_cast<std::size_t>(nameMax)) ||
        (folder / name).string().size() + 1 + StagingName().size() >= PATH_MAX)
        FailErrno(target, "cannot be written", ENAMETOOLONG);
    CheckPlace(target, role);
}

void PendingFiles::CheckPlace(const fs::path& target, const std::string& role) const {
    if (const std::string* guarded = guarded_.RoleOfName(target)) FailTwice(target, role, *guarded);
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0) {
        if (errno == ENOENT) return;
        FailErrno(target, "cannot be examined");
    }
    if (!S_ISREG(info.st_mode)) Fail(target, std::string("is ") + KindOf(info.st_mode) + ", not a regular file");
    if (const std::string* guarded = guarded_.RoleOfFile({info.st_dev, info.st_ino})) FailTwice(target, role, *guarded);
}

void PendingFiles::Claim(const fs::path& target, const std::string& role) {
    const fs::path key = NameKey(target);
    if (const auto claimed = claimed_.find(key); claimed != claimed_.end()) FailTwice(target, role, claimed->second);
    for (const Entry& entry : entries_)
        if (entry.kind == Kind::Series && NameKey(entry.target / "x").parent_path() == key.parent_path() &&
            InSeries(key.filename().string(), entry.stem, entry.suffix, entry.last))
            FailTwice(target, role, entry.role);
    claimed_.emplace(key, role);
}

const fs::path& PendingFiles::StagingFolder(const fs::path& target) {
    const fs::path folder = FolderOf(target);
    if (const auto found = staging_.find(folder); found != staging_.end()) return found->second;
    // One fresh, private folder per run and target folder: nothing that already lies beside the
    // targets is touched before the run has succeeded, and the renames stay on one file system.
    RemoveAbandonedRunFolders(folder, StagingPrefix);
    std::string pattern = (folder / StagingName()).string();
    if (::mkdtemp(pattern.data()) == nullptr) FailErrno(target, "cannot create output files in its folder");
    return staging_.emplace(folder, pattern).first->second;
}

std::FILE* PendingFiles::OpenStaged(const fs::path& staged, const fs::path& target) {
    const int fd = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) FailErrno(target, "cannot create its file");
    std::FILE* stream = ::fdopen(fd, "wb");
    if (stream == nullptr) {
        const int error = errno;
        ::close(fd);
        FailErrno(target, "cannot open its file", error);
    }
    return stream;
}

std::size_t PendingFiles::Open(const fs::path& target, const std::string& role) {
    Check(target, role);
    Claim(target, role);
    Entry entry;
    entry.target = target;
    entry.role = role;
    entry.staged = StagingFolder(target) / target.filename();
    entry.stream = OpenStaged(entry.staged, target);
    entries_.push_back(std::move(entry));
    return entries_.size() - 1;
}

std::size_t PendingFiles::AddSeries(const fs::path& folder, std::string stem, std::string suffix, std::int64_t last,
                                    const std::string& role) {
    for (const auto& [key, claimedRole] : claimed_)
        if (key.parent_path() == NameKey(folder / "x").parent_path() &&
            InSeries(key.filename().string(), stem, suffix, last))
            FailTwice(key, claimedRole, role);
    Entry entry;
    entry.role = role;
    entry.kind = Kind::Series;
    entry.target = folder;
    entry.staged = StagingFolder(folder / "x");
    entry.stem = std::move(stem);
    entry.suffix = std::move(suffix);
    entry.last = last;
    entries_.push_back(std::move(entry));
    return entries_.size() - 1;
}

std::size_t PendingFiles::OpenNext(std::size_t series, std::int64_t number) {
    Entry& entry = entries_[series];
    if (entry.kind != Kind::Series || number != entry.count + 1 || number > entry.last)
        throw std::logic_error("a series' files are numbered 1, 2, ... in order, up to its last");
    Close(series);
    const std::string name = entry.stem + std::to_string(number) + entry.suffix;
    entry.stream = OpenStaged(entry.staged / name, entry.target / name);
    entry.count = number;
    return series;
}

void PendingFiles::Write(std::size_t file, std::string_view text) {
    Entry& entry = entries_[file];
    if (std::fwrite(text.data(), 1, text.size(), entry.stream) != text.size()) FailErrno(entry.target, "cannot write");
}

void PendingFiles::Close(std::size_t file) {
    Entry& entry = entries_[file];
    std::FILE* stream = entry.stream;
    entry.stream = nullptr;
    if (stream != nullptr && std::fclose(stream) != 0) FailErrno(entry.target, "cannot write");
}

void PendingFiles::Remove(const fs::path& target, const std::string& role) {
    // An output of the run takes that name anyway.
    const fs::path key = NameKey(target);
    if (claimed_.count(key) != 0) return;
    for (const Entry& entry : entries_)
        if (entry.kind == Kind::Removal && NameKey(entry.target) == key) return;
    CheckPlace(target, role);
    StagingFolder(target);  // where it waits, should the commit fail, to be put back
    Entry entry;
    entry.kind = Kind::Removal;
    entry.target = target;
    entry.role = role;
    entries_.push_back(std::move(entry));
}

bool PendingFiles::IsOutputName(const fs::path& name) const {
    const fs::path key = NameKey(name);
    if (claimed_.count(key) != 0) return true;
    return std::any_of(entries_.begin(), entries_.end(), [&key](const Entry& entry) {
        if (entry.kind == Kind::Removal) return NameKey(entry.target) == key;
        return entry.kind == Kind::Series && NameKey(entry.target / "x").parent_path() == key.parent_path() &&
               InSeries(key.filename().string(), entry.stem, entry.suffix, entry.last);
    });
}

PendingFiles::Placement PendingFiles::PlacementAt(std::size_t n, const std::vector<std::size_t>& starts) const {
    const std::size_t e =
        static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), n) - starts.begin()) - 1;
    const Entry& entry = entries_[e];
    if (entry.kind != Kind::Series) return {entry.target, entry.staged, &entry.role};
    const std::string name = entry.stem + std::to_string(n - starts[e] + 1) + entry.suffix;
    return {entry.target / name, entry.staged / name, &entry.role};
}

bool PendingFiles::Commit(const std::function<bool()>& interrupted) {
    for (std::size_t file = 0; file < entries_.size(); ++file) Close(file);
    // A file to remove that a series has written over (as far as the run got) stays its output.
    std::erase_if(entries_, [this](const Entry& removal) {
        if (removal.kind != Kind::Removal) return false;
        const fs::path key = NameKey(removal.target);
        return std::any_of(entries_.begin(), entries_.end(), [&key](const Entry& series) {
            return series.kind == Kind::Series && NameKey(series.target / "x").parent_path() == key.parent_path() &&
                   InSeries(key.filename().string(), series.stem, series.suffix, series.count);
        });
    });
    // Where each entry's files begin in the order of placing: a series of a million files costs
    // no more memory here than one file.
    std::vector<std::size_t> starts;
    std::size_t total = 0;
    for (const Entry& entry : entries_) {
        starts.push_back(total);
        total += entry.kind == Kind::Series ? static_cast<std::size_t>(entry.count) : 1;
    }
    // What appeared at a target's name while the run lasted is found before the first rename, so
    // that a failed run leaves none of its files behind.
    for (std::size_t n = 0; n < total; ++n) {
        const Placement file = PlacementAt(n, starts);
        CheckPlace(file.target, *file.role);
    }
    // The files that the outputs replace wait in the staging folders until the last output is in
    // place, so that a rename failing half-way can put every target back as it was.
    std::map<fs::path, fs::path> keptIn;  // target folder -> the folder of the replaced files
    for (const auto& [folder, staging] : staging_) {
        std::string pattern = (staging / "kept.XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) FailErrno(folder, "cannot keep the earlier outputs aside");
        keptIn.emplace(folder, pattern);
    }
    // A file's earlier one, kept aside under its number.
    const auto keptOf = [&](std::size_t n, const fs::path& target) {
        return keptIn.at(FolderOf(target)) / std::to_string(n);
    };
    std::size_t n = 0;
    // Back to front: file n did not take its place; each before it did (or went). Answers what
    // could not be put back, "" when everything was.
    const auto rollBack = [&]() -> std::string {
        std::string problems;
        for (std::size_t back = n + 1; back-- > 0;) {
            const Placement file = PlacementAt(back, starts);
            const fs::path kept = keptOf(back, file.target);
            struct stat info {};
            if (::lstat(kept.c_str(), &info) == 0) {
                if (std::rename(kept.c_str(), file.target.c_str()) == 0) continue;
                const int error = errno;
                // The earlier file must outlive the run: its staging folder stays.
                problems += "; " + EscapedText(file.target.string()) + " cannot get its earlier file back (" +
                            std::strerror(error) + "), which is kept as " + EscapedText(kept.string());
                std::erase_if(staging_,
                              [&](const auto& folder) { return folder.second == kept.parent_path().parent_path(); });
            } else if (back < n && !file.staged.empty() && ::unlink(file.target.c_str()) != 0 && errno != ENOENT) {
                const int error = errno;
                problems += "; " + EscapedText(file.target.string()) + " cannot be removed: " + std::strerror(error);
            }
        }
        return problems;
    };
    struct Interrupted {};
    try {
        for (; n < total; ++n) {
            // Going back costs what the placing has cost so far: past half way, finishing is quicker.
            if (interrupted && 2 * n < total && interrupted()) throw Interrupted{};
            const Placement file = PlacementAt(n, starts);
            const fs::path kept = keptOf(n, file.target);
            // A hard link keeps the target's name filled all the while; a file system without
            // them gets the earlier file moved aside instead. A file that is to go is moved.
            struct stat info {};
            if (::lstat(file.target.c_str(), &info) == 0) {
                if ((file.staged.empty() || ::link(file.target.c_str(), kept.c_str()) != 0) &&
                    std::rename(file.target.c_str(), kept.c_str()) != 0)
                    FailErrno(file.target, "cannot keep its earlier file aside");
            } else if (errno != ENOENT) {
                FailErrno(file.target, "cannot be examined");
            }
            if (file.staged.empty()) continue;
            if (n + 1 == failReplacement_) FailErrno(file.target, "cannot replace", EIO);
            if (std::rename(file.staged.c_str(), file.target.c_str()) != 0) FailErrno(file.target, "cannot replace");
        }
    } catch (const OutputError& failure) {
        throw OutputError(failure.what() + rollBack());
    } catch (const Interrupted&) {
        const std::string problems = rollBack();
        if (!problems.empty()) throw OutputError("the outputs could not all be put back" + problems);
        return false;
    }
    committed_ = true;
    // What is left in a staging folder is the files the outputs replaced.
    for (const auto& [folder, kept] : keptIn) DiscardFolder(kept.parent_path());
    return true;
}

}  // namespace blockhost
