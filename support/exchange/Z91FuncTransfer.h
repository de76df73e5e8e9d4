// The part a calculator block takes in the exchanges with the blocks linked to it: passing changed
// parameter values down its function links, and passing its function (model text) on. The block
// that starts a transfer serves the whole chain from its own queue, oldest call first, so a chain
// is served level by level and the call depth never grows with its length.
#pragma once

#include <cstdint>

#include "abi/TransferRecords.h"
#include "support/strings/Z91String.h"
#include "support/tables/Z91IntArray.h"

class BlockVariable;
class Z91_String;
class Z91_StringArray;
struct Z91_PendingCallList;

// One deferred call to a block's AcceptParameter or AcceptFunction handler.
struct Z91_PendingCall {
    KivHandle block = 0;  // 0: no call
    int32_t tag = -1;
    Z91_PendingCall* next = nullptr;  // toward the oldest node
    Z91_PendingCall* prev = nullptr;  // toward the newest node
    Z91_PendingCallList* owner = nullptr;
    int32_t mode = 0;
    char** texts = nullptr;  // host copies of a function record's texts
    int32_t textCount = 0;
    int32_t sourceElement = 0;
    int32_t targetElement = 0;

    void Unlink();
    void PushFront(Z91_PendingCallList* list);
    void Release();
    void CopyFunctionRecord(const AcceptFunctionRecord* record);
};

struct Z91_PendingCallList {
    Z91_PendingCall* last = nullptr;   // oldest
    Z91_PendingCall* first = nullptr;  // newest

    Z91_PendingCallList() = default;
    Z91_PendingCallList(const Z91_PendingCallList&) = delete;
    Z91_PendingCallList& operator=(const Z91_PendingCallList&) = delete;
    ~Z91_PendingCallList() { Clear(); }

    // Null when the node could not be allocated: that one call is dropped.
    Z91_PendingCall* Add(KivHandle block, int32_t tag);
    void Clear();
    // The oldest node, unlinked; null when the list is empty.
    Z91_PendingCall* TakeOldest();
};

extern "C" void QueuePendingCall(void* list, KivHandle block, int32_t tag);

struct Z91_TransferParam {
    int32_t nameId = 0;
    int32_t subId = 0;
    int32_t isMatrix = 0;
    int32_t varIndex = -1;
    int32_t connected = 0;
    int32_t connectionCount = 0;
    int32_t sendNameId = -1;
    int32_t sendSubIdZero = 0;
    char* text = nullptr;
    BlockVariable* accessor = nullptr;
    double* value = nullptr;
};

// True when the field lies inside the first declaredSize bytes of the record. A size below that
// of the size word itself, or negative, covers nothing.
bool Z91_RecordHasField(const void* record, int32_t declaredSize, const void* field, int32_t fieldSize);

// The same for a field of a typed record; false for a null record.
template <class Record, class Field>
bool Z91_RecordHas(const Record* record, Field Record::*field) {
    return record != nullptr &&
           Z91_RecordHasField(record, record->size, &(record->*field), static_cast<int32_t>(sizeof(Field)));
}

class Z91_FuncTransfer {
public:
    Z91_FuncTransfer();
    Z91_FuncTransfer(const Z91_FuncTransfer&) = delete;
    Z91_FuncTransfer& operator=(const Z91_FuncTransfer&) = delete;
    ~Z91_FuncTransfer();

    int32_t NextTransferId();
    // Whether a received function comes back round a ring: it carries the transfer id this block
    // took last. Otherwise its id becomes the last one.
    bool ComesRoundARing(const Z91_Propagation* propagation);

    void ClearParams();
    void ReserveParams(int32_t n);
    Z91_TransferParam* NewParam();
    Z91_TransferParam* AddParam(int32_t nameId, int32_t subId, int32_t isMatrix, int32_t varIndex);
    Z91_TransferParam* AddParamByName(const char* name, int32_t subId, int32_t isMatrix, int32_t varIndex);
    Z91_TransferParam* AddDoubleParam(const char* name, int32_t subId, int32_t isMatrix, int32_t varIndex,
                                      double* value);
    Z91_TransferParam* AddVariableParam(const char* name, int32_t subId, int32_t isMatrix, int32_t varIndex,
                                        BlockVariable* accessor);
    Z91_TransferParam* FindParam(int32_t nameId, int32_t subId) const;
    void FreeParamTexts();

    void QueueFunctionCall(KivHandle block, const AcceptFunctionRecord* record);
    void RunParameterCalls(AcceptParameterRecord* record);
    void RunFunctionCalls(Z91_Propagation* propagation);

    // Parameter transfer
    void RefreshConnections(KivHandle block);
    void RebuildReceivers(KivHandle block, int32_t outVar);
    void SendParameter(Z91_TransferParam* entry, int32_t onlyIfConnected);
    int32_t AcceptParameter(AcceptParameterRecord* record, KivHandle block);
    int32_t CheckParamTransfer(KivHandle block, int32_t outVar, const CheckParamTransferRecord* record);
    void IsParameterTransferredWithFunc(KivHandle block, IsParameterTransferredWithFuncRecord* record, int32_t inVar);
    void ReportConnectedParams(KivHandle block, void* context, ParamReportFunction report);
    void SendLinkQuery(KivHandle block, Z91_TransferParam* entry, const CheckParamTransferRecord* record);
    void RelayParameter(const AcceptParameterRecord* incoming, int32_t nameId, int32_t subId);
    void FillParamKey(const Z91_TransferParam* entry, AcceptParameterRecord* record) const;

    Z91_TransferParam** params = nullptr;
    int32_t paramCount = 0;
    int32_t paramCapacity = 0;
    Z91_PendingCallList parameterQueue;
    int32_t* transferIdCounter = nullptr;
    int32_t nameSetId = 0;
    int32_t acceptParameterId = 0;
    int32_t acceptFunctionId = 0;
    Z91_PendingCallList functionQueue;
    int32_t lastTransferId = 0;
    KivHandle receiverList = 0;
    Z91_IntArray receiverTags;

private:
    // Calls fn(receiver, tag) for every receiver of the function output, in list order.
    template <class Fn>
    void ForEachReceiver(Fn fn);
    int32_t ReceiverCount();
    // Calls every receiver with the record, each with its tag, then runs this block's queue.
    void CallReceivers(AcceptParameterRecord* record);
    // Sends the record to every receiver: queued on the starting block when the record carries
    // its queue, else called directly.
    void PassOn(AcceptParameterRecord* record);
};

extern "C" void QueueFunctionCallCallback(void* collector, KivHandle block, const AcceptFunctionRecord* record);

// Connection scans
int32_t Z91_IsVarConnected(KivHandle block, int32_t var);
bool Z91_ReportParamConnections(KivHandle block, const Z91_TransferParam* entry, void* context,
                                ParamReportFunction report);
void Z91_CollectReceivers(KivHandle block, int32_t var, KivHandle list, Z91_IntArray* tags);
// Whether two matrix slots hold the same doubles; a matrix that cannot be read is handled as the
// receiver needs (see the definition). unreadable, when given, tells that one could not be read.
bool Z91_SameMatrices(const void* own, const void* received, int32_t* unreadable);
void Z91_BroadcastCheckParamTransfer(KivHandle block, void* context, ParamReportFunction report);

// Function transfer
bool Z91_HasFuncSource(KivHandle block, int32_t inVar);
bool Z91_FindFuncSourceElements(KivHandle block, int32_t inVar, Z91_IntArray* elements, int32_t* whole);
int32_t AnswerIsFuncSource();
void Z91_SendFunctionTexts(KivHandle block, int32_t outVar, int32_t mode, char** texts, int32_t count,
                           Z91_Propagation* propagation);
void Z91_SendFunction(KivHandle block, int32_t outVar, int32_t mode, const char* text, Z91_Propagation* propagation);
void Z91_ResendFunction(KivHandle block, int32_t inVar, int32_t outVar, int32_t mode, const char* text);
void Z91_SendFunctionTextsMerged(KivHandle block, int32_t outVar, int32_t mode, char** texts, int32_t count,
                                 const Z91_StringArray* overlay, Z91_Propagation* propagation);
extern "C" int32_t SendFunctionCallback(const ConnectionPoint* thisEnd, const ConnectionPoint* otherEnd, void* data);
// The element a link end names: -1 for a matrix end, the number after its first '[', else 0.
int32_t Z91_LinkEndElement(const ConnectionPoint* end);
Z91_Propagation* Z91_GetPropagation(const AcceptFunctionRecord* record);
// Makes a received function the block's own: the tool rewrites the block's model file and the
// model is rebuilt, unless the text equals currentText. Non-zero when the function is the block's
// function now; the new text goes to text (when given). A refused rewrite shows the accept error.
int32_t Z91_AcceptFunction(KivHandle block, const char* templatePath, const AcceptFunctionRecord* record,
                           const char* currentText, Z91_String* text);
// The same for one element of the block's functions; either text may be null.
int32_t Z91_AcceptFunctionElement(KivHandle block, const char* templatePath, int32_t element, const char* currentText,
                                  const char* newText);
