// Arrays in host memory and checks on host matrix variables, shared by the support classes that
// keep tables in host memory or write them into a block's matrix outputs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "abi/BlockAbi.h"
#include "framework/BlockVariables.h"
#include "framework/ServiceTable.h"

// The byte count of count elements of elementSize, or -1 when count is negative or the bytes do
// not fit the signed 32-bit size the allocation service takes.
inline int32_t HostByteCount(int64_t count, std::size_t elementSize) {
    if (count < 0 || count > INT32_MAX / static_cast<int64_t>(elementSize)) return -1;
    return static_cast<int32_t>(count * static_cast<int64_t>(elementSize));
}

// Whether count elements of elementSize can be addressed at all: a positive count whose bytes a
// pointer difference can still span.
inline bool AddressableCount(int64_t count, std::size_t elementSize) {
    return count > 0 && count <= static_cast<int64_t>(PTRDIFF_MAX / static_cast<std::ptrdiff_t>(elementSize));
}

// count elements of T from the host, null when the host has no memory or the size does not fit.
template <class T>
T* AllocateHostArray(int64_t count) {
    const int32_t bytes = HostByteCount(count, sizeof(T));
    if (bytes <= 0) return nullptr;
    return static_cast<T*>(KIV(kivAllocate)(bytes));
}

// Whether the variable at address is a matrix of doubles, with or without data.
inline bool IsDoubleMatrix(const void* address) {
    return address != nullptr && KIV(kivGetVarArrayElementType)(address) == 'D';
}

// The data block of a matrix variable's slot, null when it has none.
inline VarArrayBlock* MatrixBlockAt(const void* address) {
    return address != nullptr ? LoadValue<VarArrayBlock*>(address) : nullptr;
}

inline double* MatrixElementsOf(VarArrayBlock* block) {
    return reinterpret_cast<double*>(VarArrayElements(block));
}

// Whether access data the host gave describes doubles, in a shape without a negative count.
inline bool DescribesDoubles(const VarArrayAccessData& access) {
    return access.elementSize == static_cast<int32_t>(sizeof(double)) && access.rows >= 0 && access.cols >= 0;
}

// Resizes the matrix of doubles at address to rows x cols without keeping its contents and gives
// its elements, or null when the host refuses (the counts are checked in 64 bits first).
inline double* ResizeDoubleMatrix(void* address, int64_t rows, int64_t cols) {
    if (rows < 0 || cols < 0 || rows > INT32_MAX || cols > INT32_MAX) return nullptr;
    VarArrayAccessData access{};
    if (KIV(kivResizeVarArray)(address, static_cast<int32_t>(rows), static_cast<int32_t>(cols), 0, &access) == 0)
        return nullptr;
    if (access.elements == nullptr || !DescribesDoubles(access) || access.rows != rows || access.cols != cols)
        return nullptr;
    return static_cast<double*>(access.elements);
}
