#include "host/OutputFiles.h"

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

namespace host {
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

// An output that has taken its target's place, and the file it replaced (kept aside until every
// output is in place; empty when the target did not exist).
struct Replaced {
    fs::path target;
    fs::path kept;
    bool placed = false;
};

[[noreturn]] void Fail(const fs::path& file, const std::string& what) {
    throw OutputError(file.string() + ": " + what);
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

}  // namespace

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
    for (const fs::path& staging : abandoned) fs::remove_all(staging, error);
}

PendingFiles::PendingFiles(const std::vector<fs::path>& inputs) {
    for (const fs::path& input : inputs) {
        struct stat info {};
        if (::stat(input.c_str(), &info) == 0) inputs_.emplace_back(info.st_dev, info.st_ino);
    }
}

PendingFiles::~PendingFiles() {
    if (!committed_) Discard();
}

void PendingFiles::Discard() noexcept {
    for (Entry& entry : entries_) {
        if (entry.stream != nullptr) std::fclose(entry.stream);
        entry.stream = nullptr;
    }
    for (const auto& [folder, staging] : staging_) {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
    }
}

void PendingFiles::Check(const fs::path& target) const {
    const std::string name = target.filename().string();
    if (name.empty() || name == "." || name == "..") Fail(target, "names no file");
    const fs::path folder = FolderOf(target);
    errno = 0;
    const long nameMax = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if ((nameMax > 0 && name.size() > static_cast<std::size_t>(nameMax)) ||
        (folder / name).string().size() + 1 + StagingName().size() >= PATH_MAX)
        FailErrno(target, "cannot be written", ENAMETOOLONG);
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0) {
        if (errno == ENOENT) return;
        FailErrno(target, "cannot be examined");
    }
    if (!S_ISREG(info.st_mode)) Fail(target, std::string("is ") + KindOf(info.st_mode) + ", not a regular file");
    for (const auto& [device, inode] : inputs_)
        if (info.st_dev == device && info.st_ino == inode) Fail(target, "is one of the files this run reads");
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

std::size_t PendingFiles::Open(const fs::path& target) {
    Check(target);
    Entry entry{target, StagingFolder(target) / target.filename(), nullptr};
    const int fd = ::open(entry.staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) FailErrno(target, "cannot create its file");
    entry.stream = ::fdopen(fd, "wb");
    if (entry.stream == nullptr) {
        const int error = errno;
        ::close(fd);
        FailErrno(target, "cannot open its file", error);
    }
    entries_.push_back(std::move(entry));
    return entries_.size() - 1;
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

void PendingFiles::Commit() {
    for (std::size_t file = 0; file < entries_.size(); ++file) Close(file);
    // What appeared at a target's name while the run lasted is found before the first rename, so
    // that a failed run leaves none of its files behind.
    for (const Entry& entry : entries_) Check(entry.target);
    // The files that the outputs replace wait in the staging folders until the last output is in
    // place, so that a rename failing half-way can put every target back as it was.
    std::map<fs::path, fs::path> keptIn;  // staging folder -> the folder of the replaced files
    for (const auto& [folder, staging] : staging_) {
        std::string pattern = (staging / "kept.XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) FailErrno(folder, "cannot keep the earlier outputs aside");
        keptIn.emplace(staging, pattern);
    }
    std::vector<Replaced> replaced;
    try {
        for (std::size_t file = 0; file < entries_.size(); ++file) {
            const Entry& entry = entries_[file];
            Replaced& step = replaced.emplace_back(Replaced{entry.target, {}, false});
            const fs::path kept = keptIn.at(entry.staged.parent_path()) / std::to_string(file);
            // A hard link keeps the target's name filled all the while; a file system without
            // them gets the earlier file moved aside instead.
            struct stat info {};
            if (::lstat(entry.target.c_str(), &info) == 0) {
                if (::link(entry.target.c_str(), kept.c_str()) != 0 &&
                    std::rename(entry.target.c_str(), kept.c_str()) != 0)
                    FailErrno(entry.target, "cannot keep its earlier file aside");
                step.kept = kept;
            } else if (errno != ENOENT) {
                FailErrno(entry.target, "cannot be examined");
            }
            if (file + 1 == failReplacement_) FailErrno(entry.target, "cannot replace", EIO);
            if (std::rename(entry.staged.c_str(), entry.target.c_str()) != 0) FailErrno(entry.target, "cannot replace");
            step.placed = true;
        }
    } catch (const OutputError& failure) {
        std::string message = failure.what();
        for (auto step = replaced.rbegin(); step != replaced.rend(); ++step) {
            if (!step->kept.empty()) {
                if (std::rename(step->kept.c_str(), step->target.c_str()) == 0) continue;
                const int error = errno;
                // The earlier file must outlive the run: its staging folder stays.
                message += "; " + step->target.string() + " cannot get its earlier file back (" + std::strerror(error) +
                           "), which is kept as " + step->kept.string();
                std::erase_if(staging_, [&](const auto& folder) {
                    return folder.second == step->kept.parent_path().parent_path();
                });
            } else if (step->placed && ::unlink(step->target.c_str()) != 0 && errno != ENOENT) {
                const int error = errno;
                message += "; " + step->target.string() + " cannot be removed: " + std::strerror(error);
            }
        }
        throw OutputError(message);
    }
    committed_ = true;
    for (const auto& [staging, kept] : keptIn) {
        std::error_code ignored;
        fs::remove_all(kept, ignored);
        ::rmdir(staging.c_str());
    }
}

}  // namespace host
