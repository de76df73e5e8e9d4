#include "host/OutputFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace host {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const fs::path& file, const std::string& what) {
    throw OutputError(file.string() + ": " + what + ": " + std::strerror(errno));
}

// mkstemp makes files readable by their owner only; outputs get the usual permissions.
mode_t DefaultFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

PendingFiles::~PendingFiles() {
    if (committed_) return;
    for (Entry& entry : entries_) {
        if (entry.stream != nullptr) std::fclose(entry.stream);
        std::error_code ignored;
        fs::remove(entry.temporary, ignored);
    }
}

std::size_t PendingFiles::Open(const fs::path& target) {
    // A fresh, unpredictable name beside the target, so the rename stays on one file system and
    // nothing that already lies there is opened or overwritten before the run has succeeded.
    std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) Fail(target, "cannot create a temporary file beside it");
    Entry entry{target, pattern, nullptr};
    if (::fchmod(fd, DefaultFileMode()) != 0 || (entry.stream = ::fdopen(fd, "wb")) == nullptr) {
        const int saved = errno;
        ::close(fd);
        fs::remove(entry.temporary);
        errno = saved;
        Fail(target, "cannot open a temporary file beside it");
    }
    entries_.push_back(std::move(entry));
    return entries_.size() - 1;
}

void PendingFiles::Write(std::size_t file, std::string_view text) {
    Entry& entry = entries_[file];
    if (std::fwrite(text.data(), 1, text.size(), entry.stream) != text.size()) Fail(entry.target, "cannot write");
}

void PendingFiles::WriteWhole(const fs::path& target, std::string_view text) {
    const std::size_t file = Open(target);
    Write(file, text);
    Close(entries_[file]);
}

void PendingFiles::Close(Entry& entry) {
    std::FILE* stream = entry.stream;
    entry.stream = nullptr;
    if (stream != nullptr && std::fclose(stream) != 0) Fail(entry.target, "cannot write");
}

void PendingFiles::Commit() {
    for (Entry& entry : entries_) Close(entry);
    // A rename onto a name that a folder holds fails; finding that before the first rename keeps a
    // failed run from leaving some of its files behind.
    for (const Entry& entry : entries_) {
        std::error_code ignored;
        if (fs::is_directory(fs::symlink_status(entry.target, ignored))) {
            errno = EISDIR;
            Fail(entry.target, "cannot replace");
        }
    }
    for (Entry& entry : entries_)
        if (std::rename(entry.temporary.c_str(), entry.target.c_str()) != 0) Fail(entry.target, "cannot replace");
    committed_ = true;
}

}  // namespace host
