// Matrix variables. The host owns each matrix's data block; a variable's 8-byte slot holds the
// pointer to it, or null when the matrix has no data.
#include <algorithm>
#include <cstring>

#include "abi/HostServices.h"
#include "framework/BlockVariables.h"
#include "host/CallLog.h"
#include "host/Host.h"

using host::Host;
using host::RecordCall;
using host::SlotInfo;

namespace {

VarArrayBlock* BlockOf(const void* slot) { return LoadValue<VarArrayBlock*>(slot); }

void SetBlock(void* slot, VarArrayBlock* block) {
    // The whole slot is the host's: the pointer first, the rest cleared.
    std::memset(slot, 0, MatrixSlotSize);
    StoreValue(slot, block);
}

std::size_t ElementSize(const SlotInfo& info) {
    return info.elementType == 'L' ? 1 : sizeof(double);
}

unsigned char* Elements(VarArrayBlock* block) {
    return reinterpret_cast<unsigned char*>(block) + VarArrayBlockHeaderSize;
}

// Byte size of a rows x cols block, or 0 when it cannot be represented.
std::size_t BlockBytes(int32_t rows, int32_t cols, std::size_t elementSize) {
    std::size_t cells = 0;
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(static_cast<std::size_t>(rows), static_cast<std::size_t>(cols), &cells) ||
        __builtin_mul_overflow(cells, elementSize, &bytes) ||
        __builtin_add_overflow(bytes, VarArrayBlockHeaderSize, &bytes))
        return 0;
    return bytes;
}

void FillAccessData(VarArrayBlock* block, std::size_t elementSize, VarArrayAccessData* out) {
    out->host = 1;
    out->rows = block->rows;
    out->cols = block->cols;
    out->elementSize = static_cast<int32_t>(elementSize);
    out->elements = Elements(block);
}

}  // namespace

extern "C" int32_t kivGetVarArrayAccessData(void* slot, VarArrayAccessData* out) {
    RecordCall("kivGetVarArrayAccessData", static_cast<const void*>(slot));
    if (slot == nullptr || out == nullptr) return 0;
    const SlotInfo* info = Host::Instance().FindSlot(slot);
    VarArrayBlock* block = BlockOf(slot);
    if (info == nullptr || block == nullptr) return 0;
    FillAccessData(block, ElementSize(*info), out);
    return 1;
}

extern "C" int32_t kivResizeVarArray(void* slot, int32_t rows, int32_t cols, int32_t keep, VarArrayAccessData* out) {
    RecordCall("kivResizeVarArray", static_cast<const void*>(slot), rows, cols, keep);
    if (slot == nullptr || rows < 0 || cols < 0) return 0;
    Host& host = Host::Instance();
    const SlotInfo* info = host.FindSlot(slot);
    if (info == nullptr) return 0;
    const std::size_t elementSize = ElementSize(*info);
    const std::size_t bytes = BlockBytes(rows, cols, elementSize);
    if (bytes == 0) return 0;
    auto* fresh = static_cast<VarArrayBlock*>(host.AllocateMatrixBlock(bytes));
    if (fresh == nullptr) return 0;
    fresh->rows = rows;
    fresh->cols = cols;
    VarArrayBlock* old = BlockOf(slot);
    if (old != nullptr && keep != 0) {
        // Each kept element stays at its row and column; the rest of the new block is zero.
        const int32_t keptRows = std::min(rows, old->rows);
        const int32_t keptCols = std::min(cols, old->cols);
        for (int32_t r = 0; r < keptRows; ++r)
            std::memcpy(Elements(fresh) + static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) * elementSize,
                        Elements(old) + static_cast<std::size_t>(r) * static_cast<std::size_t>(old->cols) * elementSize,
                        static_cast<std::size_t>(keptCols) * elementSize);
    }
    host.FreeMatrixBlock(old);
    SetBlock(slot, fresh);
    if (out != nullptr) FillAccessData(fresh, elementSize, out);
    return 1;
}

extern "C" int32_t kivCopyVarArray(void* targetSlot, const void* sourceSlot) {
    RecordCall("kivCopyVarArray", static_cast<const void*>(targetSlot), sourceSlot);
    if (targetSlot == nullptr || sourceSlot == nullptr) return 0;
    Host& host = Host::Instance();
    const SlotInfo* target = host.FindSlot(targetSlot);
    const SlotInfo* source = host.FindSlot(sourceSlot);
    if (target == nullptr || source == nullptr || target->elementType != source->elementType) return 0;
    if (targetSlot == sourceSlot) return 1;
    VarArrayBlock* from = BlockOf(sourceSlot);
    VarArrayBlock* copy = nullptr;
    if (from != nullptr) {
        const std::size_t bytes = BlockBytes(from->rows, from->cols, ElementSize(*source));
        copy = static_cast<VarArrayBlock*>(host.AllocateMatrixBlock(bytes));
        if (copy == nullptr) return 0;
        std::memcpy(copy, from, bytes);
    }
    host.FreeMatrixBlock(BlockOf(targetSlot));
    SetBlock(targetSlot, copy);
    return 1;
}

extern "C" int32_t kivVarArrayIndexCheck(const void* slot, int32_t row, int32_t col, int32_t kind, const char* varName,
                                         int32_t flags) {
    RecordCall("kivVarArrayIndexCheck", slot, row, col, kind, varName, flags);
    if (slot == nullptr) return 0;
    Host& host = Host::Instance();
    const SlotInfo* info = host.FindSlot(slot);
    const VarArrayBlock* block = BlockOf(slot);
    if (info != nullptr && block != nullptr && row >= 0 && col >= 0 && row < block->rows && col < block->cols) return 1;
    std::string name = varName != nullptr ? varName : (info != nullptr ? info->varName : std::string());
    host.NoteRefusedIndex({std::move(name), row, col});
    return 0;
}

extern "C" int32_t kivGetVarArrayElementType(const void* slot) {
    RecordCall("kivGetVarArrayElementType", slot);
    const SlotInfo* info = slot != nullptr ? Host::Instance().FindSlot(slot) : nullptr;
    return info != nullptr ? info->elementType : 0;
}
