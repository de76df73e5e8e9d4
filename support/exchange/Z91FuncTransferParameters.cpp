// Parameter transfer: a changed value travels from the block whose input is linked down the
// function links to every block that has a parameter of that key and no link of its own.
#include <cstring>

#include "abi/CrossBlockFunctions.h"
#include "abi/HostMeanings.h"
#include "framework/BlockVariables.h"
#include "framework/HugeDouble.h"
#include "framework/ServiceTable.h"
#include "support/exchange/Z91FuncTransfer.h"

namespace {

// Every scan passes 4 as the host's enumeration flags.
constexpr int32_t ScanFlags = 4;
// Stored in the size field of every parameter record built here; receivers test that field through
// Z91_RecordHas before they read later members.
constexpr int32_t RecordSize = static_cast<int32_t>(sizeof(AcceptParameterRecord));

int32_t Scan(KivHandle block, int32_t var, ConnectionCallback fn, void* data) {
    return KIV(kivEnumConnectedBlocksByVar)(block, var, ScanFlags, fn, data);
}

// Gives 0 at a far end that is an output and 1 for everything else, a null far end included. It
// stores nothing, so Z91_IsVarConnected has only the scan's own return value to hand on.
extern "C" int32_t StopAtOutputCallback(const ConnectionPoint* /*thisEnd*/, const ConnectionPoint* otherEnd,
                                        void* /*data*/) {
    return otherEnd != nullptr && otherEnd->isOutput != 0 ? 0 : 1;
}

struct ReportScan {
    int32_t nameId;
    int32_t subId;
    int32_t count;
    void* context;
    ParamReportFunction report;
};

// Returns 1 after an output so that the scan goes on and several linked outputs are each reported.
// Without a report function it returns 0 before counting, which leaves the count at 0.
extern "C" int32_t ReportOutputCallback(const ConnectionPoint* /*thisEnd*/, const ConnectionPoint* otherEnd,
                                        void* data) {
    auto* scan = static_cast<ReportScan*>(data);
    if (scan == nullptr || scan->report == nullptr) return 0;
    if (otherEnd != nullptr && otherEnd->isOutput != 0) {
        ++scan->count;
        scan->report(scan->context, scan->nameId, scan->subId, 1, otherEnd->block);
    }
    return 1;
}

struct CollectScan {
    KivHandle list;
    Z91_IntArray* tags;
};

// The tag is stored under the index that the list gave the block, because ForEachReceiver later
// reads both by one index. A negative index stores no tag.
extern "C" int32_t CollectReceiverCallback(const ConnectionPoint* thisEnd, const ConnectionPoint* otherEnd,
                                           void* data) {
    auto* scan = static_cast<CollectScan*>(data);
    if (scan == nullptr || thisEnd == nullptr || otherEnd == nullptr) return 1;
    if (thisEnd->isOutput != 0 && otherEnd->isOutput == 0) {
        const int32_t index = KIV(kivBCLAddBlock)(scan->list, otherEnd->block, 0);
        if (index >= 0 && scan->tags != nullptr) scan->tags->SetAt(index, otherEnd->connectionTag);
    }
    return 1;
}

struct ForwardScan {
    IsParameterTransferredWithFuncRecord* record;
    int32_t functionId;
};

// Every upstream block gets the same record, so answers written into its results array at any
// level are seen by the requester.
extern "C" int32_t ForwardParamQueryCallback(const ConnectionPoint* /*thisEnd*/, const ConnectionPoint* otherEnd,
                                             void* data) {
    auto* scan = static_cast<ForwardScan*>(data);
    if (scan == nullptr || !Z91_RecordHas(scan->record, &IsParameterTransferredWithFuncRecord::requesterBlock))
        return 0;
    if (otherEnd != nullptr && otherEnd->isOutput != 0)
        KIV(kivCallBlockFunction)(otherEnd->block, scan->functionId, scan->record);
    return 1;
}

// The value a receiver stores, or false when the received one must not replace it: a NaN is never
// a change, so a received NaN is never copied and an own NaN never replaced.
bool TakeDouble(void* own, const void* received) {
    // Copying through memcpy means that neither address has to be aligned for a double.
    double mine = 0.0;
    double theirs = 0.0;
    std::memcpy(&mine, own, sizeof mine);
    std::memcpy(&theirs, received, sizeof theirs);
    if (!ValueChanged(theirs, mine)) return false;
    std::memcpy(own, received, sizeof theirs);
    return true;
}

}  // namespace

int32_t Z91_IsVarConnected(KivHandle block, int32_t var) {
    return Scan(block, var, StopAtOutputCallback, nullptr);
}

// True when at least one linked output was found. With a null report the result is false even if a
// link exists, which is why ReportConnectedParams handles that case itself.
bool Z91_ReportParamConnections(KivHandle block, const Z91_TransferParam* entry, void* context,
                                ParamReportFunction report) {
    if (entry == nullptr) return false;
    ReportScan scan{entry->nameId, entry->subId, 0, context, report};
    Scan(block, entry->varIndex, ReportOutputCallback, &scan);
    return scan.count != 0;
}

// Adds to the list and tags without emptying them; RebuildReceivers clears both first so that
// their indexes agree.
void Z91_CollectReceivers(KivHandle block, int32_t var, KivHandle list, Z91_IntArray* tags) {
    if (list == 0 || block == 0 || var < 0) return;
    CollectScan scan{list, tags};
    Scan(block, var, CollectReceiverCallback, &scan);
}

void Z91_FuncTransfer::RefreshConnections(KivHandle block) {
    for (int32_t i = 0; i < paramCount; ++i) {
        Z91_TransferParam* entry = params[i];
        // An entry without an input variable is skipped and keeps the connected flag it had.
        if (entry->varIndex < 0) continue;
        entry->connectionCount = Z91_IsVarConnected(block, entry->varIndex);
        entry->connected = entry->connectionCount != 0 ? 1 : 0;
    }
}

// With a report function only the connected flag is renewed; connectionCount is renewed by
// RefreshConnections alone.
void Z91_FuncTransfer::ReportConnectedParams(KivHandle block, void* context, ParamReportFunction report) {
    if (report == nullptr) {
        RefreshConnections(block);
        return;
    }
    for (int32_t i = 0; i < paramCount; ++i)
        if (params[i]->varIndex >= 0)
            params[i]->connected = Z91_ReportParamConnections(block, params[i], context, report) ? 1 : 0;
}

// The list is created on first use and reused afterwards. List and tags must be emptied together
// before collecting: a leftover in either would pair a block with another block's tag.
void Z91_FuncTransfer::RebuildReceivers(KivHandle block, int32_t outVar) {
    if (receiverList == 0) receiverList = KIV(kivBCLCreateList)(0, 0, 0);
    KIV(kivCommandObject)(receiverList, OBJECT_COMMAND_EMPTY);
    receiverTags.Clear();
    KIV(kivSetObjectInt)(receiverList, 0, 0, 1);
    Z91_CollectReceivers(block, outVar, receiverList, &receiverTags);
}

int32_t Z91_FuncTransfer::ReceiverCount() {
    if (receiverList == 0) return 0;
    int32_t n = 0;
    KIV(kivGetObjectArray)(receiverList, 0, 0, &n);
    return n;
}

template <class Fn>
void Z91_FuncTransfer::ForEachReceiver(Fn fn) {
    if (receiverList == 0) return;
    // A receiver's handler runs inside the loop and may reach the host again; the array is asked
    // for afresh at every step rather than held across those calls.
    for (int32_t i = 0;; ++i) {
        int32_t n = 0;
        KivHandle* blocks = KIV(kivGetObjectArray)(receiverList, 0, 0, &n);
        // The length is tested again at every step, so a list that a handler shortened ends the
        // loop early instead of being read past its end.
        if (blocks == nullptr || i >= n) return;
        if (blocks[i] == 0) continue;
        // A receiver beyond the recorded tags is passed on with tag -1.
        fn(blocks[i], i < receiverTags.count ? receiverTags.items[i] : -1);
    }
}

// Builds the key under which receivers know the parameter. An entry with nameId 5, subId 3,
// sendNameId 9 and sendSubIdZero set is sent as (9, 0); with a negative sendNameId and
// sendSubIdZero clear it goes out as (5, 3).
void Z91_FuncTransfer::FillParamKey(const Z91_TransferParam* entry, AcceptParameterRecord* record) const {
    record->nameId = entry->sendNameId >= 0 ? entry->sendNameId : entry->nameId;
    record->subId = entry->sendSubIdZero != 0 ? 0 : entry->subId;
}

// Starts a new transfer from this block. The record carries the address of the value and not a
// copy, so the storage must stay valid until CallReceivers has returned. A non-zero
// onlyIfConnected holds back parameters that have no link of their own.
void Z91_FuncTransfer::SendParameter(Z91_TransferParam* entry, int32_t onlyIfConnected) {
    if (receiverList == 0 || entry == nullptr) return;
    if (onlyIfConnected != 0 && entry->connected == 0) return;
    if (ReceiverCount() <= 0) return;

    AcceptParameterRecord record{};
    record.size = RecordSize;
    FillParamKey(entry, &record);
    // A direct value takes precedence over the accessor; an entry with neither sends nothing.
    if (entry->value != nullptr) {
        record.kind = ParamKindDouble;
        record.value = entry->value;
    } else if (entry->accessor != nullptr) {
        record.kind = entry->isMatrix != 0 ? ParamKindMatrix : ParamKindDouble;
        record.value = entry->accessor->GetValueAddress();
    } else {
        return;
    }
    record.receiverTag = -1;
    record.queue = QueuePendingCall;
    record.queueContext = &parameterQueue;
    // The fresh id is what lets AcceptParameter recognise a transfer that reaches a block a second
    // time, by another path or round a loop.
    record.transferId = NextTransferId();
    CallReceivers(&record);
}

// The one record is reused for all receivers, so the tag is rewritten before each call and
// restored afterwards. RunParameterCalls comes last, while the caller's record still exists.
void Z91_FuncTransfer::CallReceivers(AcceptParameterRecord* record) {
    const int32_t kept = record->receiverTag;
    ForEachReceiver([&](KivHandle receiver, int32_t tag) {
        record->receiverTag = tag;
        KIV(kivCallBlockFunction)(receiver, acceptParameterId, record);
    });
    record->receiverTag = kept;
    RunParameterCalls(record);
}

// Forwards a record whose key stays the same. If the record brings a queue function, each receiver
// is handed to that function instead of being called from here; otherwise the receivers are called
// directly, one level deeper in the call stack.
void Z91_FuncTransfer::PassOn(AcceptParameterRecord* record) {
    if (!Z91_RecordHas(record, &AcceptParameterRecord::queueContext) || record->queue == nullptr) {
        CallReceivers(record);
        return;
    }
    ForEachReceiver([&](KivHandle receiver, int32_t tag) { record->queue(record->queueContext, receiver, tag); });
    RunParameterCalls(record);
}

// Handles a parameter arriving from upstream and returns 1 only if this block's own value changed.
// Passing on does not depend on that: an equal value still travels further, because a block below
// may hold a different one. A record of an unsuitable kind is neither stored nor passed on.
int32_t Z91_FuncTransfer::AcceptParameter(AcceptParameterRecord* record, KivHandle block) {
    if (!Z91_RecordHas(record, &AcceptParameterRecord::receiverTag)) return 0;

    // A host without the counter gives every transfer id 0, which a block that has seen no
    // transfer yet takes for the last one it saw: such a host passes no parameters on.
    if (Z91_RecordHas(record, &AcceptParameterRecord::transferId)) {
        // The id is noted before any matching, so even a transfer that this block ignores is
        // dropped at once when it comes back.
        if (record->transferId == lastTransferId) return 0;
        lastTransferId = record->transferId;
    }

    // The key for the next blocks may be renamed by an entry that shares only the name. If record
    // (7, 2) meets just an entry (7, 1) with sendNameId 12, passKey becomes 12 and the record goes
    // on as (12, 2).
    int32_t passKey = record->nameId;
    bool nameSeen = false;
    Z91_TransferParam* match = nullptr;
    for (int32_t i = 0; i < paramCount; ++i) {
        Z91_TransferParam* entry = params[i];
        if (entry->nameId != record->nameId) continue;
        if (entry->subId != record->subId) {
            nameSeen = true;
            if (entry->sendNameId >= 0) passKey = entry->sendNameId;
            continue;
        }
        // A parameter with its own link keeps its value, and the transfer ends here: blocks
        // further down get nothing along this path.
        if (entry->connected != 0) return 0;
        if (entry->sendNameId >= 0) passKey = entry->sendNameId;
        match = entry;
        break;
    }

    bool changed = false;
    if (match == nullptr) {
        // A block that has no parameter of this name does not forward the record.
        if (!nameSeen || receiverList == 0) return 0;
    } else if (record->kind == ParamKindLinkQuery) {
        // A link query changes no value. The block being asked about reports the requester and
        // ends the query; any other block falls through and passes it on.
        if (!Z91_RecordHas(record, &AcceptParameterRecord::report)) return 0;
        if (block == record->queryBlock) {
            if (record->report != nullptr)
                record->report(record->queryContext, match->nameId, match->subId, 0, record->requesterBlock);
            return 0;
        }
    } else if (match->value != nullptr) {
        if (match->isMatrix != 0 || record->kind != ParamKindDouble || record->value == nullptr) return 0;
        changed = TakeDouble(match->value, record->value);
    } else if (match->accessor != nullptr && match->isMatrix != 0) {
        if (record->kind != ParamKindMatrix || record->value == nullptr) return 0;
        void* own = match->accessor->GetValueAddress();
        // Comparing first avoids a copy and a false change. An unreadable received matrix counts
        // as the same, so nothing is copied, yet the record is still passed on.
        if (!Z91_SameMatrices(own, record->value, nullptr)) {
            KIV(kivCopyVarArray)(own, record->value);
            changed = true;
        }
    } else if (match->accessor != nullptr) {
        if (record->kind != ParamKindDouble || record->value == nullptr) return 0;
        void* own = match->accessor->GetValueAddress();
        if (own == nullptr) return 0;
        changed = TakeDouble(own, record->value);
    } else {
        return 0;
    }

    if (receiverList != 0) {
        if (passKey != record->nameId) {
            // With no exact match -1 tells RelayParameter to keep the incoming subId.
            const int32_t subId = match == nullptr ? -1 : (match->sendSubIdZero != 0 ? 0 : match->subId);
            // A renamed key needs a record of its own, since the incoming one may still be in use
            // for other receivers. The second run of the calls is for the incoming record, as
            // RelayParameter has only dealt with its own.
            RelayParameter(record, passKey, subId);
            RunParameterCalls(record);
        } else {
            PassOn(record);
        }
    }
    return changed && record->kind != ParamKindLinkQuery ? 1 : 0;
}

// Sends a copy of the incoming record under another key. The copy keeps the incoming transfer id,
// so blocks that have already seen this transfer still recognise it.
void Z91_FuncTransfer::RelayParameter(const AcceptParameterRecord* incoming, int32_t nameId, int32_t subId) {
    if (receiverList == 0 || !Z91_RecordHas(incoming, &AcceptParameterRecord::receiverTag)) return;
    if (ReceiverCount() <= 0) return;
    AcceptParameterRecord record{};
    record.size = RecordSize;
    record.nameId = nameId;
    record.subId = subId >= 0 ? subId : incoming->subId;
    record.value = incoming->value;
    record.kind = incoming->kind;
    // Query fields are copied only if the incoming record is long enough to hold them; otherwise
    // they stay zero from the initialisation.
    if (Z91_RecordHas(incoming, &AcceptParameterRecord::report)) {
        record.requesterBlock = incoming->requesterBlock;
        record.queryBlock = incoming->queryBlock;
        record.queryContext = incoming->queryContext;
        record.report = incoming->report;
    }
    record.queue = QueuePendingCall;
    record.queueContext = &parameterQueue;
    // A record too short to carry an id is relayed with -1.
    record.transferId = Z91_RecordHas(incoming, &AcceptParameterRecord::transferId) ? incoming->transferId : -1;
    CallReceivers(&record);
}

// Answers the two broadcasts of Z91_BroadcastCheckParamTransfer. The refresh must have reached all
// blocks before the request, because SendLinkQuery relies on the connected flags and receiver
// lists that it renews.
int32_t Z91_FuncTransfer::CheckParamTransfer(KivHandle block, int32_t outVar, const CheckParamTransferRecord* record) {
    if (!Z91_RecordHas(record, &CheckParamTransferRecord::report)) return 0;
    if (record->phase == CheckPhaseRequest) {
        for (int32_t i = 0; i < paramCount; ++i) SendLinkQuery(block, params[i], record);
    } else if (record->phase == CheckPhaseRefresh) {
        // Only the block that the check is about reports its direct links; the others just renew
        // their flags.
        if (block == record->block)
            ReportConnectedParams(block, record->context, record->report);
        else
            RefreshConnections(block);
        // A negative outVar leaves the existing receiver list as it is.
        if (outVar >= 0) RebuildReceivers(block, outVar);
        FreeParamTexts();
    }
    return 1;
}

// Asks down the links whether this linked parameter would reach record->block. That block answers
// in AcceptParameter through the report function, naming this block as the requester.
void Z91_FuncTransfer::SendLinkQuery(KivHandle block, Z91_TransferParam* entry,
                                     const CheckParamTransferRecord* record) {
    // Cleared before the checks, so pending calls are dropped even if no query is sent.
    parameterQueue.Clear();
    if (receiverList == 0 || entry == nullptr || record == nullptr || entry->connected == 0 || entry->varIndex < 0)
        return;
    if (ReceiverCount() <= 0) return;
    AcceptParameterRecord query{};
    query.size = RecordSize;
    FillParamKey(entry, &query);
    query.kind = ParamKindLinkQuery;
    query.receiverTag = -1;
    query.requesterBlock = block;
    query.queryBlock = record->block;
    query.queryContext = record->context;
    query.report = record->report;
    query.queue = QueuePendingCall;
    query.queueContext = &parameterQueue;
    query.transferId = NextTransferId();
    CallReceivers(&query);
}

// Climbs the links against the direction of transfer, looking for blocks where the asked
// parameters are linked. A result of 2 means linked at the requester itself, 1 linked at a block
// above it, and 0 not found so far.
void Z91_FuncTransfer::IsParameterTransferredWithFunc(KivHandle block, IsParameterTransferredWithFuncRecord* record,
                                                      int32_t inVar) {
    if (!Z91_RecordHas(record, &IsParameterTransferredWithFuncRecord::requesterBlock)) return;
    if (record->count < 0 || record->nameIds == nullptr || record->subIds == nullptr || record->results == nullptr)
        return;
    int32_t open = 0;
    for (int32_t j = 0; j < record->count; ++j) {
        if (record->results[j] != 0) continue;
        // Counted before the search, so a question answered in this very call still counts as open
        // and the climb goes on. It stops only when all results were non-zero on entry.
        ++open;
        for (int32_t i = 0; i < paramCount; ++i) {
            const Z91_TransferParam* entry = params[i];
            if (entry->nameId == record->nameIds[j] && entry->subId == record->subIds[j] && entry->connected != 0)
                record->results[j] = record->requesterBlock == block ? 2 : 1;
        }
    }
    if (open == 0) return;
    // Upstream blocks answer under the id that this library registered, whatever id the record
    // claims: a peer must not be able to turn the climb into a call of another function.
    static const int32_t functionId = KIV(kivRegisterFunction)(CrossBlockFunctionNames[3]);
    ForwardScan scan{record, functionId};
    Scan(block, inVar, ForwardParamQueryCallback, &scan);
}

// Decides whether AcceptParameter has to copy. Only matrices of doubles can be read here, and the
// received side is tested first: if it is unreadable nothing is copied, even if the own side is
// unreadable too.
bool Z91_SameMatrices(const void* own, const void* received, int32_t* unreadable) {
    if (unreadable != nullptr) *unreadable = 0;
    const auto readable = [](const void* slot, VarArrayAccessData& data) {
        return slot != nullptr && KIV(kivGetVarArrayAccessData)(const_cast<void*>(slot), &data) != 0 &&
               data.elementSize == static_cast<int32_t>(sizeof(double)) && KIV(kivGetVarArrayElementType)(slot) == 'D';
    };
    VarArrayAccessData theirs{};
    if (!readable(received, theirs)) {
        // Nothing worth taking: the two count as the same.
        if (unreadable != nullptr) *unreadable = 1;
        return true;
    }
    VarArrayAccessData mine{};
    if (!readable(own, mine)) {
        // The receiver has nothing yet (or nothing comparable): take the sender's.
        if (unreadable != nullptr) *unreadable = 1;
        return false;
    }
    if (mine.rows != theirs.rows || mine.cols != theirs.cols) return false;
    // Equal dimensions without element storage on either side count as the same.
    if (mine.elements == nullptr || theirs.elements == nullptr) return true;
    // The factors are widened before multiplying; 3 rows by 2 columns give 48 bytes.
    const auto bytes = static_cast<std::size_t>(mine.rows) * static_cast<std::size_t>(mine.cols) * sizeof(double);
    // This is a comparison of bytes, not of numbers: 0.0 and -0.0 differ, while NaNs with equal
    // bits are the same.
    return std::memcmp(mine.elements, theirs.elements, bytes) == 0;
}

// Sends the refresh to all blocks first and then the request, using one record that lives on the
// stack for both broadcasts. The function id is registered once, on the first call.
void Z91_BroadcastCheckParamTransfer(KivHandle block, void* context, ParamReportFunction report) {
    static const int32_t checkId = KIV(kivRegisterFunction)(CrossBlockFunctionNames[4]);
    const KivHandle root = KIV(kivGetRootSystem)(0);
    CheckParamTransferRecord record{static_cast<int32_t>(sizeof(CheckParamTransferRecord)), CheckPhaseRefresh, block,
                                    context, report};
    KIV(kivBroadcastFunctionCallsEx)(root, checkId, &record, 1);
    record.phase = CheckPhaseRequest;
    KIV(kivBroadcastFunctionCallsEx)(root, checkId, &record, 1);
}
