/*
 * Holds deferred cross-block calls in linked queues, keeps the table of parameters a block
 * exchanges, and delivers what was queued. A call enters its queue at the newest end through Add
 * and leaves at the oldest through TakeOldest, so the run loops work first in, first out. They
 * test the queue again after each call, so whatever a receiver adds meanwhile is served by the
 * same loop. A node owns host copies of its texts and must go through Release before it is
 * deleted. Allocation failures drop a single call or parameter and leave the structures
 * consistent.
 */
#include "support/exchange/Z91FuncTransfer.h"

#include <climits>
#include <cstring>
#include <new>

#include "abi/CrossBlockFunctions.h"
#include "abi/HostMeanings.h"
#include "framework/ServiceTable.h"
#include "support/presentation/Z91Language.h"

// ---- Pending calls ----------------------------------------------------------------------------

void Z91_PendingCall::Unlink() {
    // A node without an owner is in no list, so a second Unlink does nothing.
    if (owner == nullptr) return;
    // With no newer neighbour the node was the list's first, so the list's own end pointer moves
    // instead; the oldest end below works the same way.
    if (prev != nullptr)
        prev->next = next;
    else
        owner->first = next;
    if (next != nullptr)
        next->prev = prev;
    else
        owner->last = prev;
    next = prev = nullptr;
    owner = nullptr;
}

// Leaves any previous list first, so a node is never in two lists at once. A null list therefore
// just unlinks it.
void Z91_PendingCall::PushFront(Z91_PendingCallList* list) {
    Unlink();
    if (list == nullptr) return;
    owner = list;
    prev = nullptr;
    next = list->first;
    if (list->first != nullptr) list->first->prev = this;
    list->first = this;
    // Only the first node into an empty list sets last. After pushing A, B and C, first is C and
    // last is still A.
    if (list->last == nullptr) list->last = this;
}

// The strings come from the host's allocator and go back through kivFree, while the array holding
// them comes from new[]. The node itself is left for the caller to delete, and the cleared fields
// allow a second Release.
void Z91_PendingCall::Release() {
    Unlink();
    if (texts != nullptr) {
        for (int32_t i = 0; i < textCount; ++i) KIV(kivFree)(texts[i]);
        delete[] texts;
    }
    texts = nullptr;
    textCount = 0;
}

// Makes a deep copy, because the call runs later, when the sender's record and texts may be gone.
// A record whose declared size does not reach connectionTag is ignored.
void Z91_PendingCall::CopyFunctionRecord(const AcceptFunctionRecord* record) {
    if (!Z91_RecordHas(record, &AcceptFunctionRecord::connectionTag)) return;
    // Only the texts go; the node stays where it is queued.
    Z91_PendingCallList* keptOwner = owner;
    Z91_PendingCall* keptNext = next;
    Z91_PendingCall* keptPrev = prev;
    // With no owner, the Unlink inside Release returns at once, so the neighbours keep pointing at
    // this node and the queue stays whole.
    owner = nullptr;
    Release();
    owner = keptOwner;
    next = keptNext;
    prev = keptPrev;

    mode = record->mode;
    sourceElement = record->sourceElement;
    targetElement = record->targetElement;
    tag = record->connectionTag;
    if (record->count > 0 && record->texts != nullptr) {
        texts = new (std::nothrow) char*[static_cast<std::size_t>(record->count)];
        if (texts == nullptr) return;
        textCount = record->count;
        // A null text stays null instead of being skipped, so element i of the copy is still
        // element i of the record.
        for (int32_t i = 0; i < record->count; ++i)
            texts[i] = record->texts[i] != nullptr ? KIV(kivDynStrCopy)(record->texts[i]) : nullptr;
    }
}

Z91_PendingCall* Z91_PendingCallList::Add(KivHandle block, int32_t tag) {
    auto* node = new (std::nothrow) Z91_PendingCall;
    if (node == nullptr) return nullptr;
    node->block = block;
    node->tag = tag;
    node->PushFront(this);
    return node;
}

// TakeOldest has already unlinked the node, so Release here only frees its texts.
void Z91_PendingCallList::Clear() {
    while (Z91_PendingCall* node = TakeOldest()) {
        node->Release();
        delete node;
    }
}

Z91_PendingCall* Z91_PendingCallList::TakeOldest() {
    Z91_PendingCall* node = last;
    if (node == nullptr) return nullptr;
    // Taken off this list whatever the node says its owner is, so that a runner always advances.
    last = node->prev;
    // Taking the only node empties both ends; otherwise the next newer node becomes the oldest and
    // must lose its link to the one taken.
    if (last != nullptr)
        last->next = nullptr;
    else
        first = nullptr;
    node->next = node->prev = nullptr;
    node->owner = nullptr;
    return node;
}

extern "C" void QueuePendingCall(void* list, KivHandle block, int32_t tag) {
    // Block 0 marks a node without a call, so it is not worth queueing. The list pointer is cast
    // unchecked and must really be a Z91_PendingCallList.
    if (list == nullptr || block == 0) return;
    static_cast<Z91_PendingCallList*>(list)->Add(block, tag);
}

// The whole field must fit: with a declared size of 12, a 4-byte field at offset 8 passes (8 + 4 =
// 12) and one at offset 12 fails (16).
bool Z91_RecordHasField(const void* record, int32_t declaredSize, const void* field, int32_t fieldSize) {
    // A peer's size word below its own width is no size at all; unsigned, a negative one would
    // cover the whole address space.
    if (record == nullptr || field == nullptr || declaredSize < static_cast<int32_t>(sizeof(int32_t)) || fieldSize < 0)
        return false;
    const auto begin = reinterpret_cast<uintptr_t>(record);
    const auto at = reinterpret_cast<uintptr_t>(field);
    // Below the start, the unsigned subtraction would wrap to a huge offset.
    if (at < begin) return false;
    return at - begin + static_cast<uintptr_t>(fieldSize) <= static_cast<uintptr_t>(declaredSize);
}

// ---- The transfer object ----------------------------------------------------------------------

Z91_FuncTransfer::Z91_FuncTransfer() {
    receiverTags.step = 10;
    nameSetId = KIV(kivRegisterUserNameSet)("QEV.Z91.FuncParamNames");
    acceptParameterId = KIV(kivRegisterFunction)("QEV.Z91.UserFuncTransfer.AcceptParameter");
    acceptFunctionId = KIV(kivRegisterFunction)("QEV.Z91.UserFuncTransfer.AcceptFunction");
    // The counter lives with the host: each new propagation builds its own transfer object, and a
    // counter inside it would hand out the same id every time.
    transferIdCounter = KIV(kivRegisterGlobalIntVar)(TransferIdCounterName);
}

Z91_FuncTransfer::~Z91_FuncTransfer() {
    ClearParams();
    KIV(kivDeleteObject)(receiverList);
    receiverTags.Clear();
    functionQueue.Clear();
    parameterQueue.Clear();
}

int32_t Z91_FuncTransfer::NextTransferId() {
    if (transferIdCounter == nullptr) return 0;
    // Wraps without signed overflow; 0 is never an id.
    int32_t next = *transferIdCounter == INT32_MAX ? INT32_MIN : *transferIdCounter + 1;
    // Reached from -1, so the ids run -1, 1 and not -1, 0, 1.
    if (next == 0) next = 1;
    *transferIdCounter = next;
    return next;
}

// Deletes the entries and their texts but not the accessor or value they point to, which stay the
// caller's. Entry pointers returned earlier by the Add methods dangle afterwards.
void Z91_FuncTransfer::ClearParams() {
    for (int32_t i = 0; i < paramCount; ++i) {
        KIV(kivFree)(params[i]->text);
        delete params[i];
    }
    delete[] params;
    params = nullptr;
    paramCount = paramCapacity = 0;
}

// Only the array of pointers is replaced, so entries handed out earlier keep their addresses. If
// the allocation fails, the old array and capacity stand, which is how NewParam notices.
void Z91_FuncTransfer::ReserveParams(int32_t n) {
    if (n <= paramCapacity) return;
    auto** fresh = new (std::nothrow) Z91_TransferParam*[static_cast<std::size_t>(n)];
    if (fresh == nullptr) return;
    for (int32_t i = 0; params != nullptr && i < paramCount; ++i) fresh[i] = params[i];
    delete[] params;
    params = fresh;
    paramCapacity = n;
}

Z91_TransferParam* Z91_FuncTransfer::NewParam() {
    if (params == nullptr || paramCount >= paramCapacity) {
        const int64_t byCapacity = static_cast<int64_t>(paramCapacity) + 10;
        const int64_t byCount = static_cast<int64_t>(paramCount) + 10;
        // Grows by ten at a time: the first parameter makes room for 10, the eleventh for 20. The
        // sums are 64-bit, so they cannot overflow before the limit on the next line is tested.
        const int64_t wanted = byCapacity > byCount ? byCapacity : byCount;
        if (wanted > INT32_MAX / static_cast<int64_t>(sizeof(void*))) return nullptr;
        ReserveParams(static_cast<int32_t>(wanted));
        if (params == nullptr || paramCount >= paramCapacity) return nullptr;
    }
    auto* entry = new (std::nothrow) Z91_TransferParam;
    if (entry == nullptr) return nullptr;
    // Counted only once the entry exists, so loops over params can dereference every slot below
    // paramCount.
    params[paramCount++] = entry;
    return entry;
}

Z91_TransferParam* Z91_FuncTransfer::AddParam(int32_t nameId, int32_t subId, int32_t isMatrix, int32_t varIndex) {
    Z91_TransferParam* entry = NewParam();
    if (entry == nullptr) return nullptr;
    entry->nameId = nameId;
    entry->subId = subId;
    entry->isMatrix = isMatrix;
    entry->varIndex = varIndex;
    return entry;
}

Z91_TransferParam* Z91_FuncTransfer::AddParamByName(const char* name, int32_t subId, int32_t isMatrix,
                                                    int32_t varIndex) {
    // The host turns the name into a number, and FindParam compares only such numbers.
    return AddParam(KIV(kivRegisterUserName)(nameSetId, name), subId, isMatrix, varIndex);
}

Z91_TransferParam* Z91_FuncTransfer::AddDoubleParam(const char* name, int32_t subId, int32_t isMatrix, int32_t varIndex,
                                                    double* value) {
    Z91_TransferParam* entry = AddParamByName(name, subId, isMatrix, varIndex);
    // The address is kept, not the number behind it, so the double must outlive the entry.
    if (entry != nullptr) entry->value = value;
    return entry;
}

Z91_TransferParam* Z91_FuncTransfer::AddVariableParam(const char* name, int32_t subId, int32_t isMatrix,
                                                      int32_t varIndex, BlockVariable* accessor) {
    Z91_TransferParam* entry = AddParamByName(name, subId, isMatrix, varIndex);
    if (entry != nullptr) entry->accessor = accessor;
    return entry;
}

// Both ids must match. Adding does not check for duplicates; the entry added first wins here.
Z91_TransferParam* Z91_FuncTransfer::FindParam(int32_t nameId, int32_t subId) const {
    for (int32_t i = 0; i < paramCount; ++i)
        if (params[i]->nameId == nameId && params[i]->subId == subId) return params[i];
    return nullptr;
}

void Z91_FuncTransfer::FreeParamTexts() {
    for (int32_t i = 0; i < paramCount; ++i) {
        KIV(kivFree)(params[i]->text);
        // The entry lives on, so without this reset ClearParams would free the same text again.
        params[i]->text = nullptr;
    }
}

namespace {

// Whether the queued copy has every text of the record (a text copy needs host memory).
bool HoldsEveryText(const Z91_PendingCall& node, const AcceptFunctionRecord* record) {
    if (record->count <= 0 || record->texts == nullptr) return true;
    if (node.texts == nullptr) return false;
    // When the copy has an array, it was made with record->count slots, so i is valid in both. A
    // text that was null in the record is not missing.
    for (int32_t i = 0; i < record->count; ++i)
        if (record->texts[i] != nullptr && node.texts[i] == nullptr) return false;
    return true;
}

}  // namespace

void Z91_FuncTransfer::QueueFunctionCall(KivHandle block, const AcceptFunctionRecord* record) {
    if (!Z91_RecordHas(record, &AcceptFunctionRecord::connectionTag)) return;
    // The -1 is only a placeholder: CopyFunctionRecord replaces it with the record's connection
    // tag.
    Z91_PendingCall* node = functionQueue.Add(block, -1);
    if (node == nullptr) return;
    node->CopyFunctionRecord(record);
    // Without all of its texts the call would reach the receiver empty or with an element
    // missing, which it takes for no function: drop just this one, and say that this receiver
    // did not get the function.
    if (!HoldsEveryText(*node, record)) {
        // Release also takes the node off functionQueue; deleting it while linked would leave the
        // queue pointing at freed memory.
        node->Release();
        delete node;
        Z91_LocalizedBlockMessage(Z91_Messages::FunctionConnAcceptError, nullptr, MESSAGE_BOX_ERROR);
    }
}

extern "C" void QueueFunctionCallCallback(void* collector, KivHandle block, const AcceptFunctionRecord* record) {
    if (collector == nullptr || record == nullptr) return;
    static_cast<Z91_FuncTransfer*>(collector)->QueueFunctionCall(block, record);
}

// One record serves all the calls, with the receiver's tag put in for each and the old one
// restored after it. With a null record the queue is still emptied, but nobody is called.
void Z91_FuncTransfer::RunParameterCalls(AcceptParameterRecord* record) {
    while (Z91_PendingCall* node = parameterQueue.TakeOldest()) {
        if (node->block != 0 && record != nullptr) {
            const int32_t kept = record->receiverTag;
            record->receiverTag = node->tag;
            KIV(kivCallBlockFunction)(node->block, acceptParameterId, record);
            record->receiverTag = kept;
        }
        node->Release();
        delete node;
    }
}

void Z91_FuncTransfer::RunFunctionCalls(Z91_Propagation* propagation) {
    while (Z91_PendingCall* node = functionQueue.TakeOldest()) {
        if (node->block != 0) {
            AcceptFunctionRecord record{};
            record.size = static_cast<int32_t>(sizeof(AcceptFunctionRecord));
            record.mode = node->mode;
            record.texts = node->texts;
            record.count = node->textCount;
            record.sourceElement = node->sourceElement;
            record.targetElement = node->targetElement;
            record.connectionTag = node->tag;
            // Receivers that send on with this propagation add their calls to the queue being
            // emptied here, instead of starting one of their own.
            record.propagation = propagation;
            KIV(kivCallBlockFunction)(node->block, acceptFunctionId, &record);
        }
        // The record only borrowed the node's texts, so a receiver must copy what it wants to keep
        // beyond its call.
        node->Release();
        delete node;
    }
}
