#include "host/OutputFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace host {
namespace fs = std::filesystem;

namespace {

// Room the staging folder's name adds to a target's path: "/.blockhost-run.XXXXXX".
constexpr std::size_t StagingNameSize = 22;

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
        (folder / name).string().size() + StagingNameSize >= PATH_MAX)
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
    std::string pattern = (folder / ".blockhost-run.XXXXXX").string();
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
    for (const Entry& entry : entries_)
        if (std::rename(entry.staged.c_str(), entry.target.c_str()) != 0) FailErrno(entry.target, "cannot replace");
    committed_ = true;
    for (const auto& [folder, staging] : staging_) ::rmdir(staging.c_str());
}

}  // namespace host
