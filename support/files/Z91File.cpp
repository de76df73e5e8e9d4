/*
 * Wraps one Windows file handle for opening, moving bytes and handling whole files in a single
 * call. Each open closes the file held before, so an object has at most one file at a time. Reads
 * and writes share one chunked loop that reports the bytes moved through its count argument, and
 * the whole-file functions close the handle again before they return.
 */
#include "support/files/Z91File.h"

#include <cstring>

#include "framework/ServiceTable.h"

using namespace platform;

// May be called repeatedly, since the handle is reset to the invalid value.
void Z91_File::Close() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
}

int32_t Z91_File::Open(const char* name, DWORD access, DWORD share, DWORD disposition) {
    Close();
    // The host allocates the full path, so it is released on both outcomes of CreateFileA. A null
    // path fails with the previous file already closed.
    char* path = KIV(kivGetFullFilePath)(name, nullptr, 0);
    if (path == nullptr) return 0;
    handle = CreateFileA(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    KIV(kivFree)(path);
    return handle != INVALID_HANDLE_VALUE ? 1 : 0;
}

int32_t Z91_File::OpenWrite(const char* name) {
    // Existing content is discarded; others may read the file meanwhile.
    return Open(name, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
}

int32_t Z91_File::OpenAppend(const char* name) {
    if (Open(name, GENERIC_WRITE, 0, OPEN_ALWAYS) == 0) return 0;
    // A file that cannot be positioned at its end stays open, but the open counts as failed.
    if (SetFilePointer(handle, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS)
        return 0;
    return 1;
}

int32_t Z91_File::OpenRead(const char* name) {
    return Open(name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
}

// Fails if the file already exists, and uses the path as given without asking the host to complete
// it.
int32_t Z91_File::OpenNew(const char* fullPath) {
    Close();
    handle = CreateFileA(fullPath, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle != INVALID_HANDLE_VALUE ? 1 : 0;
}

template <class Buffer, class Call>
int32_t Z91_File::Transfer(Buffer buffer, uint32_t* n, Call call) {
    // Moving nothing succeeds even without an open file.
    if (*n == 0) return 1;
    if (handle == INVALID_HANDLE_VALUE) return 0;
    uint32_t remaining = *n;
    *n = 0;
    while (remaining != 0) {
        const DWORD chunk = remaining < ChunkLimit ? remaining : ChunkLimit;
        DWORD done = 0;
        // With 100 bytes asked and 40 left in the file, the first call moves 40 and the second 0,
        // so the result is 1 with *n at 40. Callers that need everything must compare the count,
        // as ReadAll does.
        const BOOL ok = call(handle, buffer, chunk, &done, nullptr);
        buffer += done;
        remaining -= done;
        *n += done;
        // Tested after the counting, so *n also holds what was moved before a failure.
        if (!ok) return 0;
        if (done == 0) return 1;
    }
    return 1;
}

int32_t Z91_File::Write(const void* buffer, uint32_t* n) {
    return Transfer(static_cast<const char*>(buffer), n, WriteFile);
}

int32_t Z91_File::Read(void* buffer, uint32_t* n) {
    return Transfer(static_cast<char*>(buffer), n, ReadFile);
}

int32_t Z91_File::WriteAll(const void* buffer, uint32_t n) {
    uint32_t moved = n;
    return Write(buffer, &moved) != 0 && moved == n ? 1 : 0;
}

int32_t Z91_File::ReadAll(void* buffer, uint32_t n) {
    uint32_t moved = n;
    return Read(buffer, &moved) != 0 && moved == n ? 1 : 0;
}

int32_t Z91_File::GetSize(uint32_t* size, int32_t* tooBig) {
    if (handle == INVALID_HANDLE_VALUE) return 0;
    DWORD high = 0;
    const DWORD low = GetFileSize(handle, &high);
    if (tooBig != nullptr) *tooBig = 0;
    // The invalid value can also be the low half of a real size, so the last error decides.
    if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return 0;
    // Sizes from 4 GB up do not fit the result and are refused, with tooBig set.
    if (high != 0) {
        if (tooBig != nullptr) *tooBig = 1;
        return 0;
    }
    *size = low;
    return 1;
}

int32_t Z91_File::Flush() {
    return handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle) ? 1 : 0;
}

// The caller owns the returned buffer, which comes from the host's allocator. The size reported
// leaves out the added zero.
char* Z91_File::ReadWhole(const char* name, uint32_t* size, int32_t addZero) {
    Close();
    if (size != nullptr) *size = 0;
    if (OpenRead(name) == 0) return nullptr;
    uint32_t fileSize = 0;
    // The host's allocation size is a signed 32-bit count.
    const uint32_t extra = addZero != 0 ? 1 : 0;
    // With the added zero the largest accepted file has 2147483646 bytes.
    if (GetSize(&fileSize, nullptr) == 0 || fileSize > static_cast<uint32_t>(INT32_MAX) - extra) {
        Close();
        return nullptr;
    }
    auto* buffer = static_cast<char*>(KIV(kivAllocate)(static_cast<int32_t>(fileSize + extra)));
    if (buffer == nullptr) {
        Close();
        return nullptr;
    }
    uint32_t moved = fileSize;
    const int32_t ok = Read(buffer, &moved);
    Close();
    // A short read counts as a failure, so a partly filled buffer is never returned.
    if (ok == 0 || moved < fileSize) {
        KIV(kivFree)(buffer);
        return nullptr;
    }
    if (size != nullptr) *size = fileSize;
    if (addZero != 0) buffer[fileSize] = '\0';
    return buffer;
}

int32_t Z91_File::WriteWhole(const char* name, const void* buffer, uint32_t n) {
    Close();
    if (OpenWrite(name) == 0) return 0;
    // With no content the file is still created or emptied, and that is a success.
    const int32_t result = buffer == nullptr || n == 0 ? 1 : WriteAll(buffer, n);
    Close();
    return result;
}

int32_t Z91_File::WriteText(const char* name, const char* text, uint32_t n) {
    // A length of 0 stands for the whole text up to its terminator.
    if (n == 0 && text != nullptr) n = static_cast<uint32_t>(std::strlen(text));
    return WriteWhole(name, text, n);
}
