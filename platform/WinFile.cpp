// 64-bit file offsets on the 32-bit build too, before any system header.
#define _FILE_OFFSET_BITS 64

#include "platform/WinFile.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>
#include <unordered_set>

#include "platform/FileNotes.h"

namespace platform {

namespace {

// Initial-exec: plug-ins that the host loads and unloads carry this file, and a dynamically
// allocated block of an unloaded library is left behind in the thread's TLS vector, where the leak
// checker reads it at exit and crashes. Four bytes fit in the static space kept for loaded
// libraries.
thread_local DWORD lastError __attribute__((tls_model("initial-exec"))) = ERROR_SUCCESS;

BOOL Succeed() {
    lastError = ERROR_SUCCESS;
    return 1;
}

BOOL Fail(DWORD error) {
    lastError = error;
    return 0;
}

DWORD FromErrno(int error, DWORD otherwise) {
    switch (error) {
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
            return ERROR_ACCESS_DENIED;
        case EBADF:
            return ERROR_INVALID_HANDLE;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EMFILE:
        case ENFILE:
            return ERROR_TOO_MANY_OPEN_FILES;
        case EXDEV:
            return ERROR_NOT_SAME_DEVICE;
        case EBUSY:
        case ETXTBSY:
            return ERROR_SHARING_VIOLATION;
        case EEXIST:
            return ERROR_ALREADY_EXISTS;
        case EINVAL:
            return ERROR_INVALID_PARAMETER;
        case ENOSPC:
        case EDQUOT:
            return ERROR_DISK_FULL;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case ELOOP:
            return ERROR_CANT_RESOLVE_FILENAME;
        case ENOTEMPTY:
            return ERROR_DIR_NOT_EMPTY;
        default:
            return otherwise;
    }
}

BOOL FailErrno(DWORD otherwise = ERROR_GEN_FAILURE) {
    return Fail(FromErrno(errno, otherwise));
}

// A transfer on a live handle that was not opened for it.
BOOL FailTransfer(DWORD otherwise) {
    return errno == EBADF ? Fail(ERROR_ACCESS_DENIED) : FailErrno(otherwise);
}

// Windows neither replaces nor deletes a read-only file; a file without its owner's write
// permission is read-only here.
bool IsReadOnlyFile(const char* name) {
    struct stat info {};
    return ::lstat(name, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0;
}

// What a handle points to. Handles are looked up in a registry before use, so a stale, foreign or
// doubly closed handle is an error code, never a crash.
struct Object {
    enum class Kind { File, Search } kind;
    int fd;
    bool writable = false;
};

struct Registry {
    std::mutex lock;
    std::unordered_set<Object*> live;
};

Registry& Objects() {
    static Registry* registry = new Registry;  // never destroyed: handles may be closed during exit
    return *registry;
}

HANDLE Register(Object::Kind kind, int fd, bool writable = false) {
    auto* object = new (std::nothrow) Object{kind, fd, writable};
    if (object == nullptr) return nullptr;
    Registry& registry = Objects();
    std::lock_guard<std::mutex> guard(registry.lock);
    try {
        registry.live.insert(object);
    } catch (...) {
        delete object;
        return nullptr;
    }
    return object;
}

// The descriptor of a live file handle, or -1.
int FileDescriptor(HANDLE handle) {
    Registry& registry = Objects();
    std::lock_guard<std::mutex> guard(registry.lock);
    auto* object = static_cast<Object*>(handle);
    if (registry.live.count(object) == 0 || object->kind != Object::Kind::File) return -1;
    return object->fd;
}

// Removes a live handle of the kind; false when there is none.
bool Unregister(HANDLE handle, Object::Kind kind, int* fd, bool* writable = nullptr) {
    Registry& registry = Objects();
    std::unique_lock<std::mutex> guard(registry.lock);
    auto* object = static_cast<Object*>(handle);
    auto found = registry.live.find(object);
    if (found == registry.live.end() || object->kind != kind) return false;
    registry.live.erase(found);
    guard.unlock();
    *fd = object->fd;
    if (writable != nullptr) *writable = object->writable;
    delete object;
    return true;
}

// The test seam.
struct Seam {
    std::mutex lock;
    bool armed = false;
    filetest::Calls calls;
    uint64_t readFaultIn = 0;  // calls until the fault, 0 = none planned
    int64_t readFaultBytes = 0;
    uint64_t writeFaultIn = 0;
    int64_t writeFaultBytes = 0;
    uint64_t renameFaultIn = 0;
    uint64_t deleteFaultIn = 0;
};

Seam& TheSeam() {
    static Seam* seam = new Seam;
    return *seam;
}

enum class Direction { Read, Write };

// Counts the call and applies a planned fault: false when the call must fail, otherwise count is
// lowered to what the call may move.
bool PassSeam(Direction direction, DWORD* count) {
    Seam& seam = TheSeam();
    std::lock_guard<std::mutex> guard(seam.lock);
    if (!seam.armed) return true;
    const bool reading = direction == Direction::Read;
    ++(reading ? seam.calls.reads : seam.calls.writes);
    try {
        (reading ? seam.calls.readSizes : seam.calls.writeSizes).push_back(*count);
    } catch (...) {
        // Only the record of sizes is short; the call itself goes ahead.
    }
    uint64_t& faultIn = reading ? seam.readFaultIn : seam.writeFaultIn;
    if (faultIn == 0 || --faultIn != 0) return true;
    const int64_t bytes = reading ? seam.readFaultBytes : seam.writeFaultBytes;
    if (bytes < 0) return false;
    if (static_cast<uint64_t>(bytes) < *count) *count = static_cast<DWORD>(bytes);
    return true;
}

enum class NameChange { Rename, Delete };

// Counts a rename or delete; false when a planned fault takes it.
bool PassSeam(NameChange change) {
    Seam& seam = TheSeam();
    std::lock_guard<std::mutex> guard(seam.lock);
    if (!seam.armed) return true;
    const bool renaming = change == NameChange::Rename;
    ++(renaming ? seam.calls.renames : seam.calls.deletes);
    uint64_t& faultIn = renaming ? seam.renameFaultIn : seam.deleteFaultIn;
    return faultIn == 0 || --faultIn != 0;
}

// Tells the host what became of a file, so that at the end of a run it deletes a temporary file
// only when it is still the one a plug-in made: the host cannot tell that from a name, nor from a
// device and inode number that a file saved meanwhile may have taken over.
void NoteFile(int fd, const char* path, bool made) {
    static const auto noter = reinterpret_cast<FileNoter>(dlsym(RTLD_DEFAULT, FileNotesExport));
    if (noter != nullptr) noter(fd, path, made ? 1 : 0);
}

bool IsFileName(const char* name) {
    return name != nullptr && *name != '\0';
}

// Opens the name with the flags, retrying an interrupted open.
int OpenRetrying(const char* name, int flags) {
    int fd;
    do {
        fd = ::open(name, flags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

DWORD GetLastError() {
    return lastError;
}

HANDLE CreateFileA(const char* name, DWORD access, DWORD /*share*/, void* security, DWORD disposition,
                   DWORD /*attributes*/, HANDLE templateFile) {
    if (!IsFileName(name)) {
        Fail(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    if (security != nullptr || templateFile != nullptr) {
        Fail(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const DWORD rw = access & (GENERIC_READ | GENERIC_WRITE);
    if (rw == 0 || rw != access) {
        Fail(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const bool writing = (access & GENERIC_WRITE) != 0;
    int flags = O_CLOEXEC | O_NONBLOCK |
                (rw == (GENERIC_READ | GENERIC_WRITE) ? O_RDWR
                 : writing                            ? O_WRONLY
                                                      : O_RDONLY);
    // Writing through a link planted at the file's name would write wherever it points.
    if (writing) flags |= O_NOFOLLOW;

    int fd = -1;
    bool existed = false;
    switch (disposition) {
        case CREATE_NEW:
            fd = OpenRetrying(name, flags | O_CREAT | O_EXCL);
            break;
        case OPEN_EXISTING:
            fd = OpenRetrying(name, flags);
            break;
        case TRUNCATE_EXISTING:
            if (!writing) {
                Fail(ERROR_INVALID_PARAMETER);
                return INVALID_HANDLE_VALUE;
            }
            fd = OpenRetrying(name, flags | O_TRUNC);
            break;
        case CREATE_ALWAYS:
        case OPEN_ALWAYS: {
            // Windows tells the caller whether the file was there; create exclusively first to
            // know it.
            const int onExisting = disposition == CREATE_ALWAYS ? O_TRUNC : 0;
            for (int attempt = 0; attempt < 4 && fd < 0; ++attempt) {
                fd = OpenRetrying(name, flags | O_CREAT | O_EXCL);
                if (fd >= 0 || errno != EEXIST) break;
                fd = OpenRetrying(name, flags | onExisting);
                existed = fd >= 0;
                if (fd < 0 && errno != ENOENT) break;  // ENOENT: removed in between, try again
            }
            break;
        }
        default:
            Fail(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
    }
    if (fd < 0) {
        FailErrno(ERROR_ACCESS_DENIED);
        if (disposition == CREATE_NEW && lastError == ERROR_ALREADY_EXISTS) lastError = ERROR_FILE_EXISTS;
        return INVALID_HANDLE_VALUE;
    }
    // O_NONBLOCK kept the open from waiting on a pipe; only regular files are files here.
    struct stat info {};
    const int status = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || status < 0 ||
        ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        ::close(fd);
        Fail(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // Noted before anything can fail: a file made and left behind is still the plug-in's.
    const bool created =
        disposition == CREATE_NEW || ((disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) && !existed);
    if (created) NoteFile(fd, nullptr, true);
    HANDLE handle = Register(Object::Kind::File, fd, writing);
    if (handle == nullptr) {
        ::close(fd);
        Fail(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    lastError = existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS;
    return handle;
}

namespace {

// The one loop behind ReadFile and WriteFile: io(offset, bytes) moves bytes at offset into the
// caller's buffer with read or write. A read of 0 bytes is the end of the file; a write of 0 bytes
// is a failure.
template <class Io>
BOOL Transfer(Direction direction, HANDLE file, bool hasBuffer, DWORD count, DWORD* done, void* overlapped, Io io) {
    const DWORD fault = direction == Direction::Read ? ERROR_READ_FAULT : ERROR_WRITE_FAULT;
    if (done != nullptr) *done = 0;
    const int fd = FileDescriptor(file);
    if (fd < 0) return Fail(ERROR_INVALID_HANDLE);
    if (overlapped != nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (count == 0) return Succeed();
    if (!hasBuffer) return Fail(ERROR_NOACCESS);
    if (!PassSeam(direction, &count)) return Fail(fault);
    DWORD moved = 0;
    while (moved < count) {
        const ssize_t n = io(fd, moved, count - moved);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 && direction == Direction::Read) break;
        if (n <= 0) {
            if (done != nullptr) *done = moved;
            return n < 0 ? FailTransfer(fault) : Fail(fault);
        }
        moved += static_cast<DWORD>(n);
    }
    if (done != nullptr) *done = moved;
    return Succeed();
}

}  // namespace

BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* done, void* overlapped) {
    auto* at = static_cast<char*>(buffer);
    return Transfer(Direction::Read, file, buffer != nullptr, count, done, overlapped,
                    [at](int fd, DWORD offset, DWORD bytes) { return ::read(fd, at + offset, bytes); });
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* done, void* overlapped) {
    const auto* at = static_cast<const char*>(buffer);
    return Transfer(Direction::Write, file, buffer != nullptr, count, done, overlapped,
                    [at](int fd, DWORD offset, DWORD bytes) { return ::write(fd, at + offset, bytes); });
}

BOOL FlushFileBuffers(HANDLE file) {
    const int fd = FileDescriptor(file);
    if (fd < 0) return Fail(ERROR_INVALID_HANDLE);
    return ::fsync(fd) == 0 ? Succeed() : FailErrno(ERROR_WRITE_FAULT);
}

DWORD GetFileSize(HANDLE file, DWORD* high) {
    const int fd = FileDescriptor(file);
    struct stat info {};
    if (fd < 0) {
        Fail(ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    if (::fstat(fd, &info) != 0) {
        FailErrno();
        return INVALID_FILE_SIZE;
    }
    const auto size = static_cast<uint64_t>(info.st_size);
    if (high != nullptr) *high = static_cast<DWORD>(size >> 32);
    Succeed();
    return static_cast<DWORD>(size);
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* high, DWORD method) {
    const int fd = FileDescriptor(file);
    if (fd < 0) {
        Fail(ERROR_INVALID_HANDLE);
        return INVALID_SET_FILE_POINTER;
    }
    // Without a high part the distance is a signed 32-bit value; with one, the two form a signed
    // 64-bit distance.
    const int64_t offset = high != nullptr
                               ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*high)) << 32) |
                                                      static_cast<uint32_t>(distance))
                               : distance;
    int64_t origin = 0;
    struct stat info {};
    if (method == FILE_CURRENT) {
        origin = ::lseek(fd, 0, SEEK_CUR);
    } else if (method == FILE_END) {
        origin = ::fstat(fd, &info) == 0 ? info.st_size : -1;
    } else if (method != FILE_BEGIN) {
        Fail(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (origin < 0) {
        FailErrno();
        return INVALID_SET_FILE_POINTER;
    }
    if (offset < 0 && origin < -offset) {
        Fail(ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    const int64_t target = origin + offset;
    // Without a high part the caller could not see a position beyond 32 bits.
    if (high == nullptr && target >= int64_t{0xFFFFFFFF}) {
        Fail(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (::lseek(fd, static_cast<off_t>(target), SEEK_SET) < 0) {
        FailErrno(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (high != nullptr) *high = static_cast<LONG>(static_cast<uint64_t>(target) >> 32);
    Succeed();
    return static_cast<DWORD>(target);
}

BOOL CloseHandle(HANDLE object) {
    int fd = -1;
    bool writable = false;
    if (!Unregister(object, Object::Kind::File, &fd, &writable)) return Fail(ERROR_INVALID_HANDLE);
    // As the writer leaves it: a later change by anyone else makes it another file.
    if (writable) NoteFile(fd, nullptr, false);
    // The descriptor is gone even when close reports an error; never close it twice.
    return ::close(fd) == 0 || errno == EINTR ? Succeed() : FailErrno();
}

namespace {

BOOL MoveWithoutReplacing(const char* from, const char* to) {
    if (!IsFileName(from) || !IsFileName(to)) return Fail(ERROR_PATH_NOT_FOUND);
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return Succeed();
    if (errno != EINVAL && errno != ENOSYS) return FailErrno();
    // A file system without the exclusive rename: a hard link is created only when the target does
    // not exist. Directories cannot be moved this way.
    if (::link(from, to) != 0) return FailErrno();
    if (::unlink(from) != 0) {
        const BOOL result = FailErrno();
        ::unlink(to);
        return result;
    }
    return Succeed();
}

}  // namespace

BOOL MoveFileA(const char* from, const char* to) {
    if (!PassSeam(NameChange::Rename)) return Fail(ERROR_ACCESS_DENIED);
    if (!MoveWithoutReplacing(from, to)) return 0;
    NoteFile(-1, to, false);  // a rename changes the file's change time
    return Succeed();
}

BOOL MoveFileExA(const char* from, const char* to, DWORD flags) {
    if ((flags & ~(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) != 0) return Fail(ERROR_INVALID_PARAMETER);
    if (!PassSeam(NameChange::Rename)) return Fail(ERROR_ACCESS_DENIED);
    if ((flags & MOVEFILE_REPLACE_EXISTING) == 0) {
        if (!MoveWithoutReplacing(from, to)) return 0;
    } else {
        if (!IsFileName(from) || !IsFileName(to)) return Fail(ERROR_PATH_NOT_FOUND);
        struct stat target {};
        if ((::lstat(to, &target) == 0 && S_ISDIR(target.st_mode)) || IsReadOnlyFile(to))
            return Fail(ERROR_ACCESS_DENIED);
        if (::rename(from, to) != 0) return FailErrno();
    }
    NoteFile(-1, to, false);
    if ((flags & MOVEFILE_WRITE_THROUGH) != 0) {
        // The new name is durable once its folder is.
        char folder[4096] = ".";
        const char* slash = std::strrchr(to, '/');
        const std::size_t length = slash == nullptr ? 1 : slash == to ? 1 : static_cast<std::size_t>(slash - to);
        if (slash != nullptr && length < sizeof folder) {
            std::memcpy(folder, to, length);
            folder[length] = '\0';
        }
        const int fd = length < sizeof folder ? OpenRetrying(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
    return Succeed();
}

BOOL DeleteFileA(const char* name) {
    if (!PassSeam(NameChange::Delete)) return Fail(ERROR_ACCESS_DENIED);
    if (!IsFileName(name)) return Fail(ERROR_PATH_NOT_FOUND);
    if (IsReadOnlyFile(name)) return Fail(ERROR_ACCESS_DENIED);
    return ::unlink(name) == 0 ? Succeed() : FailErrno();
}

HANDLE FindFirstFileA(const char* name, WIN32_FIND_DATAA* data) {
    if (!IsFileName(name)) {
        Fail(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    struct stat info {};
    if (::lstat(name, &info) != 0) {
        FailErrno(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    if (data != nullptr) {
        *data = WIN32_FIND_DATAA{};
        data->dwFileAttributes = S_ISDIR(info.st_mode)   ? FILE_ATTRIBUTE_DIRECTORY
                                 : S_ISLNK(info.st_mode) ? FILE_ATTRIBUTE_REPARSE_POINT
                                 : S_ISREG(info.st_mode) ? FILE_ATTRIBUTE_NORMAL
                                                         : FILE_ATTRIBUTE_DEVICE;
        if ((info.st_mode & S_IWUSR) == 0) data->dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
        const auto size = static_cast<uint64_t>(info.st_size);
        data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
        data->nFileSizeLow = static_cast<DWORD>(size);
        std::string_view full(name);
        while (full.size() > 1 && full.back() == '/') full.remove_suffix(1);
        const std::size_t slash = full.rfind('/');
        const std::string_view last =
            slash == std::string_view::npos || full.size() == 1 ? full : full.substr(slash + 1);
        const std::size_t n = std::min<std::size_t>(last.size(), MAX_PATH - 1);
        std::memcpy(data->cFileName, last.data(), n);
    }
    HANDLE handle = Register(Object::Kind::Search, -1);
    if (handle == nullptr) {
        Fail(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    Succeed();
    return handle;
}

BOOL FindClose(HANDLE search) {
    int fd = -1;
    return Unregister(search, Object::Kind::Search, &fd) ? Succeed() : Fail(ERROR_INVALID_HANDLE);
}

namespace filetest {

namespace {

void Restart(bool armed) {
    Seam& seam = TheSeam();
    std::lock_guard<std::mutex> guard(seam.lock);
    seam.armed = armed;
    seam.calls = Calls{};
    seam.readFaultIn = seam.writeFaultIn = seam.renameFaultIn = seam.deleteFaultIn = 0;
}

void Plan(Direction direction, uint64_t nth, int64_t bytes) {
    Seam& seam = TheSeam();
    std::lock_guard<std::mutex> guard(seam.lock);
    seam.armed = true;
    (direction == Direction::Read ? seam.readFaultIn : seam.writeFaultIn) = nth;
    (direction == Direction::Read ? seam.readFaultBytes : seam.writeFaultBytes) = bytes;
}

}  // namespace

void Reset() {
    Restart(true);
}

void Disarm() {
    Restart(false);
}

Calls Counted() {
    Seam& seam = TheSeam();
    std::lock_guard<std::mutex> guard(seam.lock);
    return seam.calls;
}

void FaultRead(uint64_t nth, int64_t bytes) {
    Plan(Direction::Read, nth, bytes);
}

void FaultWrite(uint64_t nth, int64_t bytes) {
    Plan(Direction::Write, nth, bytes);
}

void FaultRename(uint64_t nth) {
    Seam& seam = TheSeam();
    std::lock_guard<std::mutex> guard(seam.lock);
    seam.armed = true;
    seam.renameFaultIn = nth;
}

void FaultDelete(uint64_t nth) {
    Seam& seam = TheSeam();
    std::lock_guard<std::mutex> guard(seam.lock);
    seam.armed = true;
    seam.deleteFaultIn = nth;
}

}  // namespace filetest

}  // namespace platform
