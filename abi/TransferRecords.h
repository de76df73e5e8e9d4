// Records that travel between blocks of the calculator family (parameter and function transfer),
// and the host's records about link ends and block variables that the transfer reads. Each
// transfer record begins with its own size in bytes; a reader takes an optional field only when
// that size covers it (Z91_RecordHasField). Functions carried in records are called across
// plug-ins, so each has exactly one typedef here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "abi/BlockAbi.h"

extern "C" {

// One end of a link, as the host hands it to a connection callback. Only the named fields are
// read; the rest is the host's.
struct ConnectionPoint {
    int32_t hostReserved0[2];
    int32_t isOutput;  // non-zero for a block output
    int32_t hostReserved1[2];
    const char* varName;  // null, "Name", or "Name[element]" for a link to one element
    KivHandle block;
    int32_t hostReserved2[5];
    char varType;  // type letter of the variable ('M' for a matrix)
    char hostReserved3[3];
    int32_t connectionTag;  // unique per link end in the host
};

// Answers 1 to go on with the next link, 0 to stop.
using ConnectionCallback = int32_t (*)(const ConnectionPoint* thisEnd, const ConnectionPoint* otherEnd, void* data);

// Filled by kivGetBlockVar; the caller sets size first.
struct BlockVarDescription {
    int32_t size;
    int32_t hostReserved0[2];
    const char* name;
    int32_t hostReserved1[6];
};

enum : int32_t { ParamKindDouble = 0, ParamKindMatrix = 1, ParamKindLinkQuery = 2 };
enum : int32_t { CheckPhaseRefresh = 0, CheckPhaseRequest = 1 };

// direct 1: block is an output that feeds the asker's parameter; 0: the parameter arrives by
// transfer started at block.
using ParamReportFunction = void (*)(void* context, int32_t nameId, int32_t subId, int32_t direct, KivHandle block);
// Puts one AcceptParameter call on the starting block's queue.
using QueueParamCallFunction = void (*)(void* queue, KivHandle block, int32_t tag);

struct AcceptParameterRecord {
    int32_t size;
    int32_t nameId;
    int32_t subId;
    void* value;  // kind 0: a double; kind 1: the sender's matrix slot; kind 2: null
    int32_t kind;
    int32_t receiverTag;
    KivHandle requesterBlock;
    KivHandle queryBlock;
    void* queryContext;
    ParamReportFunction report;
    QueueParamCallFunction queue;
    void* queueContext;
    int32_t transferId;
};

struct CheckParamTransferRecord {
    int32_t size;
    int32_t phase;
    KivHandle block;
    void* context;
    ParamReportFunction report;
};

struct IsParameterTransferredWithFuncRecord {
    int32_t size;
    int32_t functionId;
    int32_t count;
    int32_t* nameIds;
    int32_t* subIds;
    int32_t* results;  // 0 open, 1 linked further up the chain, 2 linked at the requester
    KivHandle requesterBlock;
};

struct AcceptFunctionRecord;

// Queues one AcceptFunction call on the first sender's collector.
using QueueFunctionCallFunction = void (*)(void* collector, KivHandle block, const AcceptFunctionRecord* record);

struct Z91_Propagation {
    QueueFunctionCallFunction queueFunction;
    void* collector;
    int32_t transferId;
};

struct AcceptFunctionRecord {
    int32_t size;
    int32_t mode;
    char** texts;  // the sender's; valid only during the call
    int32_t count;
    int32_t sourceElement;
    int32_t targetElement;
    int32_t connectionTag;
    Z91_Propagation* propagation;
};

}  // extern "C"

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(ConnectionPoint, isOutput) == 8);
static_assert(offsetof(ConnectionPoint, varName) == 20);
static_assert(offsetof(ConnectionPoint, block) == 24);
static_assert(offsetof(ConnectionPoint, varType) == 48);
static_assert(offsetof(ConnectionPoint, connectionTag) == 52);
static_assert(offsetof(BlockVarDescription, name) == 12);
static_assert(sizeof(BlockVarDescription) == 40);
static_assert(offsetof(AcceptParameterRecord, receiverTag) + sizeof(int32_t) == 24);
static_assert(offsetof(AcceptParameterRecord, report) + sizeof(ParamReportFunction) == 40);
static_assert(offsetof(AcceptParameterRecord, queueContext) + sizeof(void*) == 48);
static_assert(sizeof(AcceptParameterRecord) == 52);
static_assert(sizeof(CheckParamTransferRecord) == 20);
static_assert(offsetof(IsParameterTransferredWithFuncRecord, requesterBlock) == 24);
static_assert(sizeof(IsParameterTransferredWithFuncRecord) == 28);
static_assert(offsetof(AcceptFunctionRecord, targetElement) + sizeof(int32_t) == 24);
static_assert(offsetof(AcceptFunctionRecord, connectionTag) + sizeof(int32_t) == 28);
static_assert(sizeof(AcceptFunctionRecord) == 32);
static_assert(sizeof(Z91_Propagation) == 12);
#endif
