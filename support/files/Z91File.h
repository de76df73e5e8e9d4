// One operating-system file, opened for one operation and closed before it returns. Names are
// expanded by the host (path macros, relative names) before use.
#pragma once

#include <cstdint>

#include "platform/WinFile.h"

class Z91_File {
public:
    // Every single read or write moves at most this much; larger transfers take several calls.
    static constexpr uint32_t ChunkLimit = 4194304;

    Z91_File() = default;
    Z91_File(const Z91_File&) = delete;
    Z91_File& operator=(const Z91_File&) = delete;
    ~Z91_File() { Close(); }

    void Close();
    int32_t OpenWrite(const char* name);
    int32_t OpenAppend(const char* name);
    int32_t OpenRead(const char* name);
    // New in this folder, never an existing file: the first step of replacing a file in one piece.
    int32_t OpenNew(const char* fullPath);

    // n: in, the bytes to move; out, the bytes moved. 1 when no call failed (a read may end early
    // at the end of the file).
    int32_t Write(const void* buffer, uint32_t* n);
    int32_t Read(void* buffer, uint32_t* n);
    // 1 only when exactly n bytes moved.
    int32_t WriteAll(const void* buffer, uint32_t n);
    int32_t ReadAll(void* buffer, uint32_t n);
    // 1 when the size is known and below 4 GiB; tooBig (may be null) tells the second case apart.
    int32_t GetSize(uint32_t* size, int32_t* tooBig);
    // 1 when what was written is on disk.
    int32_t Flush();

    // The whole file in host memory (kivFree), with a NUL after it when addZero is set; null when
    // it could not be read in full.
    char* ReadWhole(const char* name, uint32_t* size, int32_t addZero);
    // Creates or truncates the file; a null buffer or n of 0 leaves it empty.
    int32_t WriteWhole(const char* name, const void* buffer, uint32_t n);
    // n of 0 writes the text's length.
    int32_t WriteText(const char* name, const char* text, uint32_t n);

    platform::HANDLE handle = platform::INVALID_HANDLE_VALUE;

private:
    int32_t Open(const char* name, platform::DWORD access, platform::DWORD share, platform::DWORD disposition);
    template <class Buffer, class Call>
    int32_t Transfer(Buffer buffer, uint32_t* n, Call call);
};
