/*
 * Manages one host allocation of doubles together with its count. Enlarging frees the old block
 * before requesting the new one, so the old values are gone even when the request fails; to keep
 * them, resize a second buffer, copy into it and swap.
 */
#include "support/tables/Z91DoubleBuffer.h"

#include <cstring>

#include "framework/ServiceTable.h"

Z91_DoubleBuffer::~Z91_DoubleBuffer() {
    Free();
}

void Z91_DoubleBuffer::Free() {
    KIV(kivFree)(data);
    data = nullptr;
    count = 0;
}

int32_t Z91_DoubleBuffer::Resize(int32_t n) {
    if (n <= 0) {
        Free();
        return 1;
    }
    // An equal n is not a shortening: it goes on to take fresh storage.
    if (n < count) {
        count = n;
        return 1;
    }
    Free();
    // The allocation service takes a signed 32-bit byte count.
    if (n > INT32_MAX / static_cast<int32_t>(sizeof(double))) return 0;
    data = static_cast<double*>(KIV(kivAllocate)(n * static_cast<int32_t>(sizeof(double))));
    if (data == nullptr) return 0;
    count = n;
    return 1;
}

void Z91_DoubleBuffer::Swap(Z91_DoubleBuffer& other) {
    double* myData = data;
    const int32_t myCount = count;
    data = other.data;
    count = other.count;
    other.data = myData;
    other.count = myCount;
}

void Z91_DoubleBuffer::CopyFrom(const Z91_DoubleBuffer& other) {
    const int32_t m = count < other.count ? count : other.count;
    // memcpy must not get overlapping ranges, so a copy from itself stops here.
    if (m <= 0 || data == other.data) return;
    std::memcpy(data, other.data, static_cast<std::size_t>(m) * sizeof(double));
}
