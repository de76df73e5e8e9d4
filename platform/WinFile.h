// Stand-ins for the Windows file calls, over POSIX descriptors. Handles are pointer-sized, as on
// the real target; every call sets the calling thread's last-error code (0 on success).
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

using HANDLE = void*;
using DWORD = uint32_t;
using LONG = int32_t;
using BOOL = int32_t;

// The Windows value, all bits set; it is only ever compared, never dereferenced.
inline HANDLE const INVALID_HANDLE_VALUE =
    reinterpret_cast<HANDLE>(~uintptr_t{0});  // NOLINT(performance-no-int-to-ptr)

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;

// Accepted and ignored: POSIX has no mandatory share modes.
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_DEVICE = 0x40;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;  // a symbolic link

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;

constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;

constexpr DWORD MAX_PATH = 260;

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;
constexpr DWORD ERROR_WRITE_FAULT = 29;
constexpr DWORD ERROR_READ_FAULT = 30;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_NOACCESS = 998;
constexpr DWORD ERROR_CANT_RESOLVE_FILENAME = 1921;

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    char cFileName[MAX_PATH];
};

DWORD GetLastError();

// Opens only regular files: a directory, device or pipe is refused (ERROR_ACCESS_DENIED), so a
// read never blocks on a pipe. An open for writing never follows a symbolic link at the last
// component. Security attributes and the template handle must be null; overlapped I/O is not
// offered.
HANDLE CreateFileA(const char* name, DWORD access, DWORD share, void* security, DWORD disposition, DWORD attributes,
                   HANDLE templateFile);
// Both move as many bytes as asked unless the end of the file or an error comes first.
BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* done, void* overlapped);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* done, void* overlapped);
BOOL FlushFileBuffers(HANDLE file);
DWORD GetFileSize(HANDLE file, DWORD* high);
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* high, DWORD method);
BOOL CloseHandle(HANDLE object);

// Never replaces an existing target.
BOOL MoveFileA(const char* from, const char* to);
// MOVEFILE_REPLACE_EXISTING replaces the target in one step (a file, never a directory nor a
// read-only file);
// MOVEFILE_WRITE_THROUGH returns only once the new name is on disk.
BOOL MoveFileExA(const char* from, const char* to, DWORD flags);
// A read-only file (no write permission for its owner) is neither deleted nor replaced.
BOOL DeleteFileA(const char* name);

// The name is taken literally ('*' and '?' are ordinary characters): the search finds the one
// entry of that name, a dangling symbolic link included, or nothing.
HANDLE FindFirstFileA(const char* name, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE search);

// A test seam, off unless a test arms it: counts reads and writes, keeps their requested sizes,
// and makes the nth read or write from now fail or move fewer bytes; counts renames (MoveFileA,
// MoveFileExA) and deletes and makes the nth of them fail.
namespace filetest {

struct Calls {
    uint64_t reads = 0;
    uint64_t writes = 0;
    std::vector<DWORD> readSizes;
    std::vector<DWORD> writeSizes;
    uint64_t renames = 0;
    uint64_t deletes = 0;
};

// Starts counting from zero and cancels any planned fault.
void Reset();
// Stops counting and cancels any planned fault.
void Disarm();
Calls Counted();
// nth = 1 is the next call; bytes < 0 makes it fail (ERROR_READ_FAULT / ERROR_WRITE_FAULT),
// otherwise it moves at most that many bytes and succeeds.
void FaultRead(uint64_t nth, int64_t bytes);
void FaultWrite(uint64_t nth, int64_t bytes);
// nth = 1 is the next call; it fails with ERROR_ACCESS_DENIED and changes nothing.
void FaultRename(uint64_t nth);
void FaultDelete(uint64_t nth);

}  // namespace filetest

}  // namespace platform
