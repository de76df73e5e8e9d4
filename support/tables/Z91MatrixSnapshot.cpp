/*
 * Detects changes in a host matrix by holding a private copy of its doubles and comparing the
 * shape first, then the bytes. A look asks the accessor for the current access data and goes on
 * only when that describes doubles. An update compares before it copies, and the new copy is the
 * reference for the next look.
 */
#include "support/tables/Z91MatrixSnapshot.h"

#include <cstring>

#include "framework/BlockVariables.h"
#include "framework/ServiceTable.h"
#include "support/tables/HostArrays.h"

Z91_MatrixSnapshot::~Z91_MatrixSnapshot() {
    Free();
}

void Z91_MatrixSnapshot::Free() {
    KIV(kivFree)(data);
    data = nullptr;
    rows = cols = bytes = 0;
}

bool Z91_MatrixSnapshot::Resize(int32_t newRows, int32_t newCols) {
    if (newRows < 0 || newCols < 0) {
        Free();
        return false;
    }
    const int32_t newBytes = HostByteCount(static_cast<int64_t>(newRows) * newCols, sizeof(double));
    if (newBytes < 0) {
        Free();
        return false;
    }
    if (newBytes == 0) {
        Free();
        // A 0 x N variable keeps its shape here: forgetting it would report it changed at every look.
        rows = newRows;
        cols = newCols;
        return true;
    }
    // bytes is the size in use, not that of the allocation: after shrinking from 800 to 80 bytes,
    // a return to 800 allocates again.
    if (data == nullptr || newBytes > bytes) {
        Free();
        data = static_cast<unsigned char*>(KIV(kivAllocate)(newBytes));
        if (data == nullptr) return false;
    }
    rows = newRows;
    cols = newCols;
    bytes = newBytes;
    return true;
}

bool Z91_MatrixSnapshot::Look(BlockVariable& accessor, VarArrayAccessData& access) {
    const bool hasData = accessor.GetAccessData(&access) != 0;
    return hasData && IsDoubleMatrix(accessor.GetValueAddress()) && DescribesDoubles(access);
}

bool Z91_MatrixSnapshot::Matches(const VarArrayAccessData& access) const {
    if (access.rows != rows || access.cols != cols) return false;
    // Equal shapes without a buffer mean that a count is 0, so there are no bytes to compare.
    if (data == nullptr) return true;
    return std::memcmp(access.elements, data, static_cast<std::size_t>(bytes)) == 0;
}

bool Z91_MatrixSnapshot::Equals(BlockVariable& accessor, VarArrayAccessData* access) {
    VarArrayAccessData local{};
    VarArrayAccessData& seen = access != nullptr ? *access : local;
    return !Look(accessor, seen) || Matches(seen);
}

bool Z91_MatrixSnapshot::Store(const VarArrayAccessData& access) {
    if (!Resize(access.rows, access.cols)) return false;
    if (bytes > 0) std::memcpy(data, access.elements, static_cast<std::size_t>(bytes));
    return true;
}

bool Z91_MatrixSnapshot::Update(unsigned char* flag, BlockVariable& accessor, int32_t* updated, int32_t force) {
    if (force == 0 && flag != nullptr) {
        // The flag is cleared even if the comparison then finds no change, so one raised flag pays
        // for one look. A forced update neither reads nor clears it.
        if (*flag == 0) return false;
        *flag = 0;
    }
    VarArrayAccessData access{};
    const bool usable = Look(accessor, access);
    const bool changed = usable && !Matches(access);
    if (force == 0 && !changed) return false;
    // With force this is set even when nothing changed; the return value still tells only of a
    // real change.
    if (updated != nullptr) *updated = 1;
    // A copy that finds no memory leaves the snapshot empty; the change is still reported, and
    // the next look, against the empty copy, reports it again rather than missing it.
    if (usable) Store(access);
    return changed;
}
