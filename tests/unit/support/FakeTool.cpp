/*
 * Plays one prepared answer back to whoever sends a request and remembers what that request
 * carried. A test sets the answer, lets the code under test call ProcessVarAndFunc, then reads the
 * record. The answer stays in force for later requests until replaced, and replacing it clears the
 * record and its call count.
 */
#include "tests/unit/support/FakeTool.h"

#include <cstring>

#include "abi/ToolRequest.h"

// Resolved in the test executable, which exports the host services.
extern "C" void* kivAllocate(int32_t size);

namespace {
FakeToolAnswer answer;
FakeToolSeen seen;
}  // namespace

extern "C" __attribute__((visibility("default"))) void FakeToolSet(const FakeToolAnswer* next) {
    answer = *next;
    seen = FakeToolSeen{};
}

extern "C" __attribute__((visibility("default"))) const FakeToolSeen* FakeToolLastRequest() {
    return &seen;
}

extern "C" __attribute__((visibility("default"))) int32_t ProcessVarAndFunc(ToolRequest* request) {
    ++seen.calls;
    seen.command = request->command;
    seen.paramA = request->paramA;
    seen.paramB = request->paramB;
    // Has to be read before the answer goes in, since extraBlock carries a value in both
    // directions.
    seen.extraBlock = request->extraBlock;
    seen.inputs.clear();
    for (int32_t i = 0; i < request->inputCount; ++i) {
        const char* text = request->inputs[i];
        seen.inputs.push_back(text != nullptr ? std::optional<std::string>(text) : std::nullopt);
    }
    request->result = answer.result;
    request->extraBlock = answer.extraBlock;
    if (!answer.outputs.empty()) {
        const auto count = static_cast<int32_t>(answer.outputs.size());
        auto** outputs = static_cast<char**>(kivAllocate(count * static_cast<int32_t>(sizeof(char*))));
        for (int32_t i = 0; i < count; ++i) {
            outputs[i] = nullptr;
            // A missing text leaves a null slot, distinct from an empty text.
            if (!answer.outputs[i]) continue;
            const std::string& text = *answer.outputs[i];
            outputs[i] = static_cast<char*>(kivAllocate(static_cast<int32_t>(text.size() + 1)));
            std::memcpy(outputs[i], text.c_str(), text.size() + 1);
        }
        request->outputs = outputs;
        request->outputCount = count;
    }
    return request->result;
}
