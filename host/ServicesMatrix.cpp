// Matrix variables. The host owns each matrix's data block; a variable's 8-byte slot holds the
// pointer to it, or null when the matrix has no data.
#include <cstdint>
#include <cstring>
#include <string>

#include "abi/HostServices.h"
#include "host/CallLog.h"
#include "host/Host.h"

using host::Host;
using host::RecordCall;
using host::SlotInfo;

namespace {

bool FillAccessData(const host::MatrixView& matrix, VarArrayAccessData* out) {
    if (!matrix.HasData()) return false;
    out->host = 1;
    out->rows = matrix.Rows();
    out->cols = matrix.Cols();
    out->elementSize = static_cast<int32_t>(matrix.elementSize);
    out->elements = matrix.Elements();
    return true;
}

// A plug-in that resizes without keeping must write every cell it shows. The host fills those
// cells with a signalling-NaN bit pattern, not zeros, so that a test which reads a cell nobody
// wrote sees a value no computation gives (and which the block family's missing-value tests take
// for "no value") rather than a plausible 0.0. The pattern is checked bit for bit: loading it into
// an x87 register quiets it.
void PoisonDoubles(const host::MatrixView& matrix) {
    if (!matrix.HasData() || matrix.elementSize != sizeof(double)) return;
    const std::size_t cells = static_cast<std::size_t>(matrix.Rows()) * static_cast<std::size_t>(matrix.Cols());
    unsigned char* elements = matrix.Elements();
    for (std::size_t i = 0; i < cells; ++i)
        std::memcpy(elements + i * sizeof(double), &host::PoisonDoubleBits, sizeof host::PoisonDoubleBits);
}

}  // namespace

extern "C" int32_t kivGetVarArrayAccessData(void* slot, VarArrayAccessData* out) {
    RecordCall("kivGetVarArrayAccessData", static_cast<const void*>(slot));
    if (slot == nullptr || out == nullptr) return 0;
    return FillAccessData(Host::Instance().Matrix(slot), out) ? 1 : 0;
}

extern "C" int32_t kivResizeVarArray(void* slot, int32_t rows, int32_t cols, int32_t keep, VarArrayAccessData* out) {
    RecordCall("kivResizeVarArray", static_cast<const void*>(slot), rows, cols, keep);
    if (slot == nullptr) return 0;
    Host& host = Host::Instance();
    if (!host.ResizeMatrix(slot, rows, cols, keep != 0)) return 0;
    if (host::PoisonsResizedDoubles && keep == 0) PoisonDoubles(host.Matrix(slot));
    if (out != nullptr) FillAccessData(host.Matrix(slot), out);
    return 1;
}

extern "C" int32_t kivCopyVarArray(void* targetSlot, const void* sourceSlot) {
    RecordCall("kivCopyVarArray", static_cast<const void*>(targetSlot), sourceSlot);
    if (targetSlot == nullptr || sourceSlot == nullptr) return 0;
    return Host::Instance().CopyMatrix(targetSlot, sourceSlot) ? 1 : 0;
}

extern "C" int32_t kivVarArrayIndexCheck(const void* slot, int32_t row, int32_t col, int32_t kind, const char* varName,
                                         int32_t flags) {
    RecordCall("kivVarArrayIndexCheck", slot, row, col, kind, varName, flags);
    if (slot == nullptr) return 0;
    Host& host = Host::Instance();
    const SlotInfo* info = host.FindSlot(slot);
    const host::MatrixView matrix = host.Matrix(slot);
    if (matrix.HasData() && row >= 0 && col >= 0 && row < matrix.Rows() && col < matrix.Cols()) return 1;
    std::string name = varName != nullptr ? varName : (info != nullptr ? info->varName : std::string());
    host.NoteRefusedIndex({std::move(name), row, col});
    return 0;
}

extern "C" int32_t kivGetVarArrayElementType(const void* slot) {
    RecordCall("kivGetVarArrayElementType", slot);
    const SlotInfo* info = slot != nullptr ? Host::Instance().FindSlot(slot) : nullptr;
    return info != nullptr ? info->elementType : 0;
}
