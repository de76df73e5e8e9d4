/*
 * Carries out the accessor operations that need the host: matrix access goes through its service
 * table, and so do the static variable's warning and the owned text's memory. Matrix operations
 * start from the slot address set by binding and fetch the data block anew, because a resize or
 * copy may replace it.
 */
#include "framework/BlockVariables.h"

#include "abi/HostMeanings.h"
#include "framework/ServiceTable.h"

unsigned char EmptyMatrixSlot[MatrixSlotSize] = {};

namespace {

// The messages of the block family are CP1251 bytes.
constexpr char StaticAccessWarning[] =
    "\xCF\xF0\xE8 \xE8\xED\xE8\xF6\xE8\xE0\xEB\xE8\xE7\xE0\xF6\xE8\xE8 \xE8 \xEE\xF7\xE8\xF1\xF2\xEA\xE5 "
    "\xE1\xEB\xEE\xEA\xE0 \xED\xE5\xEB\xFC\xE7\xFF \xEE\xE1\xF0\xE0\xF9\xE0\xF2\xFC\xF1\xFF \xEA "
    "\xF1\xF2\xE0\xF2\xE8\xF7\xE5\xF1\xEA\xE8\xEC \xEF\xE5\xF0\xE5\xEC\xE5\xED\xED\xFB\xEC";

}  // namespace

// The answer for accessors that are not matrices; the scalar classes inherit it.
int32_t BlockVariable::GetAccessData(VarArrayAccessData* /*out*/) {
    return 0;
}
void* BlockVariable::GetValueAddress() {
    return nullptr;
}

template <class T, char Code>
int32_t MatrixVariable<T, Code>::GetAccessData(VarArrayAccessData* out) {
    return KIV(kivGetVarArrayAccessData)(valueAddress, out);
}

template <class T, char Code>
void MatrixVariable<T, Code>::Resize(int32_t rows, int32_t cols, int32_t keep) {
    VarArrayAccessData scratch{};
    GetAccessData(&scratch);
    KIV(kivResizeVarArray)(valueAddress, rows, cols, keep, nullptr);
}

template <class T, char Code>
T& MatrixVariable<T, Code>::Element(int32_t row, int32_t col) {
    if (KIV(kivVarArrayIndexCheck)(valueAddress, row, col, 14, varName, 0) == 0) {
        // Cleared at each refusal, so that a value written to the shared cell earlier is not read
        // back as an element.
        DummyElement = T{};
        return DummyElement;
    }
    // The host has checked the index against this very block, so the offset is computed in
    // size_t only now, from counts that are known to be in range.
    VarArrayBlock* block = Block();
    auto* elements = reinterpret_cast<unsigned char*>(block) + VarArrayBlockHeaderSize;
    // Rows lie one after another: with 3 columns, row 1, column 2 is index 5, for doubles 40 bytes
    // past the header.
    const std::size_t index =
        static_cast<std::size_t>(row) * static_cast<std::size_t>(block->cols) + static_cast<std::size_t>(col);
    return *reinterpret_cast<T*>(elements + index * sizeof(T));
}

template <class T, char Code>
void MatrixVariable<T, Code>::Assign(MatrixVariable& source) {
    if (bound != 0) {
        KIV(kivCopyVarArray)(valueAddress, source.valueAddress);
    } else {
        valueAddress = source.valueAddress;
    }
}

// The header declares these two extern, so their code comes from here; another element type would
// not link.
template class MatrixVariable<double, 'D'>;
template class MatrixVariable<uint8_t, 'L'>;

void StaticVariable::WarnOnce() {
    if (initGuard != 0) KIV(kivMessageBox)(StaticAccessWarning, caption_, MESSAGE_BOX_ERROR);
    initGuard = 0;
}

int32_t StaticVariable::GetAccessData(VarArrayAccessData* /*out*/) {
    WarnOnce();
    return 0;
}

void* StaticVariable::GetValueAddress() {
    WarnOnce();
    return &storage;
}

DynStringVariable::~DynStringVariable() {
    if (text != nullptr) KIV(kivFree)(text);
}

void DynStringVariable::Assign(const char* newText) {
    // Copying comes first because newText may be this object's own text, as Read returns it.
    char* copy = KIV(kivDynStrCat)(newText, nullptr, 1);
    if (text != nullptr) KIV(kivFree)(text);
    *textAddress = copy;
}
