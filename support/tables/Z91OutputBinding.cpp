/*
 * Builds and releases the linked records that tell a table which outputs to write. Both add
 * functions push a record through one helper and then fill in what their kind of table needs:
 * column mappings, or one function index with an orientation. A record owns its two column arrays,
 * while the accessor and the flag are only borrowed and are not released here.
 */
#include "support/tables/Z91OutputBinding.h"

#include <new>

#include "framework/ServiceTable.h"
#include "support/tables/HostArrays.h"

Z91_OutputBinding::~Z91_OutputBinding() {
    SetColumnCount(0);
}

void Z91_OutputBinding::SetColumnCount(int32_t n) {
    KIV(kivFree)(targetColumns);
    KIV(kivFree)(sourceColumns);
    targetColumns = sourceColumns = nullptr;
    count = 0;
    functionIndex = -1;
    if (n < 1) return;
    targetColumns = AllocateHostArray<int32_t>(n);
    sourceColumns = targetColumns != nullptr ? AllocateHostArray<int32_t>(n) : nullptr;
    // A null here covers a failure of either request. Freeing the first array keeps the two either
    // both present or both null.
    if (sourceColumns == nullptr) {
        KIV(kivFree)(targetColumns);
        targetColumns = nullptr;
        return;
    }
    for (int32_t i = 0; i < n; ++i) targetColumns[i] = sourceColumns[i] = -1;
    // count stays 0 until both arrays exist and hold -1, so a loop bounded by it does not reach a
    // missing array.
    count = n;
}

int32_t Z91_OutputBinding::LargestTargetColumn() const {
    int32_t largest = -1;
    for (int32_t i = 0; i < count; ++i)
        if (targetColumns[i] > largest) largest = targetColumns[i];
    return largest;
}

namespace {

Z91_OutputBinding* AddBinding(Z91_OutputBinding** head, BlockVariable* accessor, unsigned char* readyFlag) {
    if (head == nullptr) return nullptr;
    auto* binding = new (std::nothrow) Z91_OutputBinding;
    if (binding == nullptr) return nullptr;
    binding->accessor = accessor;
    binding->readyFlag = readyFlag;
    binding->next = *head;
    *head = binding;
    return binding;
}

}  // namespace

Z91_OutputBinding* Z91_AddColumnBinding(Z91_OutputBinding** head, BlockVariable* accessor, unsigned char* readyFlag,
                                        int32_t n) {
    Z91_OutputBinding* binding = AddBinding(head, accessor, readyFlag);
    // A failed array allocation shows only as a count of 0; the binding stays in the list.
    if (binding != nullptr) binding->SetColumnCount(n);
    return binding;
}

Z91_OutputBinding* Z91_AddTableBinding(Z91_OutputBinding** head, BlockVariable* accessor, unsigned char* readyFlag,
                                       int32_t functionIndex, int32_t transposed) {
    Z91_OutputBinding* binding = AddBinding(head, accessor, readyFlag);
    if (binding == nullptr) return nullptr;
    binding->functionIndex = functionIndex;
    binding->transposed = transposed != 0 ? 1 : 0;
    return binding;
}

void Z91_FreeOutputBindings(Z91_OutputBinding** head) {
    if (head == nullptr) return;
    // The head moves on before the record is deleted, since next lives inside the record. The head
    // ends up null, so a second call finds nothing to free.
    while (Z91_OutputBinding* binding = *head) {
        *head = binding->next;
        delete binding;
    }
}
