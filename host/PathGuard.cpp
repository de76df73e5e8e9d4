#include "host/PathGuard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "host/FileError.h"
#include "host/PathRoots.h"
#include "host/ShownText.h"

namespace host {
namespace fs = std::filesystem;

namespace {

std::string SizeText(std::size_t bytes) {
    return bytes % (1u << 20) == 0 ? std::to_string(bytes >> 20) + " MiB" : std::to_string(bytes) + " bytes";
}

}  // namespace

bool LiesInside(const fs::path& folder, const fs::path& path) {
    const fs::path rest = path.lexically_relative(folder);
    return !rest.empty() && *rest.begin() != "..";
}

fs::path ResolveInside(const fs::path& folder, const std::string& relative) {
    if (relative.empty()) throw HostError("path is empty");
    if (relative.find('\0') != std::string::npos) throw HostError(ShownText(relative) + " holds a NUL byte");
    // The name means what it would mean to the host: "..\\x" leaves the folder as "../x" does.
    const std::optional<std::string> read = HostFileName(relative);
    const std::string how = relative.find('\\') != std::string::npos ? " (a backslash separates folders)" : "";
    if (!read || (relative.front() == '$' && read->front() == '/'))
        throw HostError(ShownText(relative) + " names a folder of the host; give a path inside the diagram's folder");
    const fs::path given(*read);
    if (given.is_absolute() || given.has_root_name() || given.has_root_directory())
        throw HostError(ShownText(relative) + " is absolute" + how + "; give a path inside the diagram's folder");
    std::error_code error;
    const fs::path base = fs::canonical(folder, error);
    if (error) throw HostError("cannot resolve the diagram's folder: " + error.message());
    const fs::path lexical = (base / given).lexically_normal();
    if (!LiesInside(base, lexical)) throw HostError(ShownText(relative) + " leaves the diagram's folder" + how);
    fs::path real = fs::canonical(lexical, error);
    if (error) throw HostError(ShownText(relative) + ": " + error.message());
    if (!LiesInside(base, real))
        throw HostError(ShownText(relative) + " leads out of the diagram's folder through a symbolic link");
    if (!fs::is_regular_file(real, error)) throw HostError(ShownText(relative) + " is not a file");
    return real;
}

bool HostOpensAsWritten(const fs::path& path) {
    return path.is_absolute() && HostFileName(path.native()) == path.native();
}

BoundedFile::BoundedFile(const fs::path& file, const fs::path& shown, std::size_t limit)
    : shown_(shown), limit_(limit) {
    // Non-blocking, so that opening a FIFO does not wait for a writer before it can be refused.
    fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    const auto fail = [this](const std::string& what) {
        if (fd_ >= 0) ::close(fd_);
        throw FileError(shown_, 0, what);
    };
    if (fd_ < 0) {
        if (errno == ENOENT) fail("no such file");
        fail(std::string("cannot read the file: ") + std::strerror(errno));
    }
    struct stat status {};
    if (::fstat(fd_, &status) != 0) fail(std::string("cannot read the file: ") + std::strerror(errno));
    if (S_ISDIR(status.st_mode)) fail("is a folder, not a file");
    if (!S_ISREG(status.st_mode)) fail("is not a regular file");
    size_ = static_cast<std::size_t>(status.st_size);
    if (size_ > limit) fail("is larger than " + SizeText(limit));
}

BoundedFile::~BoundedFile() {
    ::close(fd_);
}

std::size_t BoundedFile::Read(char* to, std::size_t n) {
    // One byte beyond the limit tells a file that grew past it; nothing further is read.
    if (limit_ - read_ < n) n = limit_ - read_ + 1;
    for (;;) {
        const ssize_t got = ::read(fd_, to, n);
        if (got >= 0) {
            read_ += static_cast<std::size_t>(got);
            if (read_ > limit_) throw FileError(shown_, 0, "is larger than " + SizeText(limit_));
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) throw FileError(shown_, 0, std::string("cannot read the file: ") + std::strerror(errno));
    }
}

std::string ReadFileText(const fs::path& file, const fs::path& shown, std::size_t limit) {
    BoundedFile in(file, shown, limit);
    // One byte of room beyond the size tells a file that grew since it was opened, without the
    // room for a second copy that doubling would take: what is read is kept.
    std::string text(in.Size() + 1, '\0');
    std::size_t used = 0;
    for (;;) {
        // One byte of room beyond the limit tells a file that grew past it.
        if (used == text.size()) text.resize(std::min(limit + 1, std::max<std::size_t>(2 * used, 4096)));
        const std::size_t got = in.Read(text.data() + used, text.size() - used);
        if (got == 0) break;
        used += got;
    }
    text.resize(used);
    return text;
}

}  // namespace host
