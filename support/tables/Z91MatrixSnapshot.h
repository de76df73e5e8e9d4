// A copy of a host matrix variable's doubles that tells whether the variable has changed since the
// last look. The copy lives in host memory.
#pragma once

#include <cstdint>

#include "abi/BlockAbi.h"

class BlockVariable;

class Z91_MatrixSnapshot {
public:
    Z91_MatrixSnapshot() = default;
    Z91_MatrixSnapshot(const Z91_MatrixSnapshot&) = delete;
    Z91_MatrixSnapshot& operator=(const Z91_MatrixSnapshot&) = delete;
    ~Z91_MatrixSnapshot();

    // Room for rows x cols doubles; a buffer large enough is reused. False, with an empty
    // snapshot, when a count is negative, the size does not fit or the host has no memory.
    bool Resize(int32_t rows, int32_t cols);
    // True when the variable matches the copy byte for byte (+0.0 and -0.0 differ, a NaN matches
    // its own bits). Only the doubles of a matrix that has them are watched: a variable without
    // data, or not a matrix of doubles, always matches, whatever the copy holds. access, when
    // given, receives what the accessor reported.
    bool Equals(BlockVariable& accessor, VarArrayAccessData* access);
    // True when the variable has changed (always compared when force is set); the copy then holds
    // its new contents and *updated becomes 1. A variable without usable doubles is never taken,
    // so the copy of the last contents stays for when they come back. With a flag, a flag byte of
    // 0 answers false without a look, and a non-zero one is cleared.
    bool Update(unsigned char* flag, BlockVariable& accessor, int32_t* updated, int32_t force);

    int32_t rows = 0;
    int32_t cols = 0;
    int32_t bytes = 0;
    unsigned char* data = nullptr;

private:
    // Whether the variable is a matrix of doubles with data, which access then describes.
    static bool Look(BlockVariable& accessor, VarArrayAccessData& access);
    bool Matches(const VarArrayAccessData& access) const;
    void Free();
    // Takes the variable's contents; false when there is no room for them.
    bool Store(const VarArrayAccessData& access);
};
