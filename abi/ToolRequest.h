// The one record that passes between a plug-in, the host and the auxiliary tool library: the
// plug-in fills a zeroed request, the host hands it to the tool's "ProcessVarAndFunc", and the
// tool leaves its answer and its output texts in it. Output texts are host memory that the host
// releases in kivClearExecToolExtResults, except those the plug-in took (set to null).
#pragma once

#include <cstddef>
#include <cstdint>

#include "abi/BlockAbi.h"

enum ToolCommand : int32_t {
    ToolCmdEditModel = 0,
    ToolCmdDescribeModel = 1,
    ToolCmdQueryTexts = 2,
    ToolCmdSetFunction = 3,
    ToolCmdSetFunctions = 6,
    ToolCmdEditModelNoTemplate = 7,
    ToolCmdNotify = 8,
    ToolCmdRewriteModel = 9,
    ToolCmdProbe = 10,
    ToolCmdEditBlockText = 11,
};

struct ToolRequest {
    int32_t size;
    int32_t command;
    int32_t paramA;
    int32_t paramB;
    int32_t inputCount;
    const char* const* inputs;  // the caller's texts, alive for the call; an element may be null
    int32_t outputCount;
    char** outputs;  // host texts; an element may be null
    int32_t result;
    KivHandle extraBlock;
};

// The tool's function, as the host finds it by name in the tool library.
extern "C" typedef int32_t (*ToolProcessFunction)(ToolRequest* request);

static_assert(offsetof(ToolRequest, inputCount) == 16);
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(ToolRequest) == 40);
static_assert(offsetof(ToolRequest, inputs) == 20);
static_assert(offsetof(ToolRequest, outputCount) == 24);
static_assert(offsetof(ToolRequest, outputs) == 28);
static_assert(offsetof(ToolRequest, result) == 32);
static_assert(offsetof(ToolRequest, extraBlock) == 36);
#endif
