// A block of doubles in host memory. Resizing never copies: it shortens in place or takes fresh,
// uninitialised storage.
#pragma once

#include <cstdint>

class Z91_DoubleBuffer {
public:
    Z91_DoubleBuffer() = default;
    Z91_DoubleBuffer(const Z91_DoubleBuffer&) = delete;
    Z91_DoubleBuffer& operator=(const Z91_DoubleBuffer&) = delete;
    ~Z91_DoubleBuffer();

    void Free();
    // 1 on success; 0 (buffer empty) when the host has no memory or n doubles do not fit one
    // allocation.
    int32_t Resize(int32_t n);
    void Swap(Z91_DoubleBuffer& other);
    // Copies as many leading values as both buffers hold; the counts stay.
    void CopyFrom(const Z91_DoubleBuffer& other);

    double* data = nullptr;
    int32_t count = 0;
};
