// Paths that a diagram names stay inside the diagram's folder, and the files it names are read
// only when they are regular files of a sane size.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace host {

// `relative`, read as the host reads a name (HostFileName: '\' separates folders, a leading macro
// names a folder of the host), resolved inside `folder`'s tree, following symbolic links; throws
// HostError (without a location) for a path holding a NUL byte, one the host reads as a full path
// (absolute, a macro), one that leaves the tree, or one that does not exist or is not a regular file.
std::filesystem::path ResolveInside(const std::filesystem::path& folder, const std::string& relative);

// Whether the host opens `path`, a full path, as it is written: a '\' anywhere in it (a folder's
// name, a symbolic link's target) would send the host's file services to another file.
bool HostOpensAsWritten(const std::filesystem::path& path);

// Whether `path` lies inside the tree of `folder` (or is `folder`), comparing the names as they
// stand: resolve both first when symbolic links matter.
bool LiesInside(const std::filesystem::path& folder, const std::filesystem::path& path);

// A regular file of at most `limit` bytes, open for reading. Throws FileError naming `shown`
// without a line, as ReadFileText does, when it cannot be opened or is not such a file, and, from
// Read, when it holds more than `limit` bytes after all (it grew since it was opened): a reader
// needs no count of its own.
class BoundedFile {
public:
    BoundedFile(const std::filesystem::path& file, const std::filesystem::path& shown, std::size_t limit);
    BoundedFile(const BoundedFile&) = delete;
    BoundedFile& operator=(const BoundedFile&) = delete;
    ~BoundedFile();
    // The size when it was opened.
    std::size_t Size() const { return size_; }
    // Up to n bytes into `to`; 0 at the end of the file. Throws FileError when reading fails or
    // the bytes read so far come to more than the limit.
    std::size_t Read(char* to, std::size_t n);

private:
    int fd_ = -1;
    std::filesystem::path shown_;
    std::size_t size_ = 0;
    std::size_t limit_ = 0;
    std::size_t read_ = 0;  // bytes read so far
};

// The whole content of a regular file of at most `limit` bytes. Throws FileError naming `shown`
// without a line: there is no such file, it is a folder or not a regular file (a FIFO or a device
// would block or never end), it is larger, or it cannot be read.
std::string ReadFileText(const std::filesystem::path& file, const std::filesystem::path& shown, std::size_t limit);

}  // namespace host
