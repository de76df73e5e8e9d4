// Links, calls between blocks and block lists. A call from one block to another runs the callee's
// handler at once, inside the caller's call (the callee may be the caller itself). Enumerations
// re-enter the host from their callbacks: the links go by the host's walk, which stays sound
// whatever a callback changes, and block lists over a copy.
#include <cstring>
#include <memory>
#include <string>

#include "abi/HostServices.h"
#include "host/CallLog.h"
#include "host/Host.h"
#include "host/HostObjects.h"

using host::Host;
using host::HostBlock;
using host::RecordCall;

namespace {

const host::VariableDescription* FindVariable(HostBlock* block, int32_t var) {
    if (block == nullptr || var < 0 || static_cast<std::size_t>(var) >= block->description.variables.size())
        return nullptr;
    return &block->description.variables[static_cast<std::size_t>(var)];
}

ConnectionPoint MakeEnd(KivHandle block, const host::VariableDescription& variable, int32_t tag) {
    ConnectionPoint end{};
    end.isOutput = variable.direction == host::Direction::Output ? 1 : 0;
    end.varName = variable.name.c_str();
    end.block = block;
    end.varType = variable.type.empty() ? '\0' : variable.type[0];
    end.connectionTag = tag;
    return end;
}

int32_t CallBlock(HostBlock& block, int32_t functionId, void* data) {
    FunctionCallRecord call{functionId, data};
    return Host::Instance().SendEvent(block, BLOCK_EVENT_FUNCTION_CALL, &call);
}

}  // namespace

extern "C" int32_t kivEnumConnectedBlocksByVar(KivHandle block, int32_t var, int32_t flags, ConnectionCallback fn,
                                               void* data) {
    RecordCall("kivEnumConnectedBlocksByVar", block, var, flags);
    Host& host = Host::Instance();
    if (fn == nullptr || FindVariable(host.FindBlock(block), var) == nullptr) return 0;
    int32_t count = 0;
    host::HostLink link;
    for (Host::LinkWalk walk(host, block, var); walk.Next(link);) {
        const bool atFrom = link.fromBlock == block && link.fromVar == var;
        // Both blocks may be gone by now: a callback ran before this link's turn.
        HostBlock* from = host.FindBlock(link.fromBlock);
        HostBlock* to = host.FindBlock(link.toBlock);
        const host::VariableDescription* out = FindVariable(from, link.fromVar);
        const host::VariableDescription* in = FindVariable(to, link.toVar);
        if (out == nullptr || in == nullptr) continue;
        // The names are copied, so that a callback that destroys a block cannot pull them away.
        const std::string outName = out->name;
        const std::string inName = in->name;
        ConnectionPoint fromEnd = MakeEnd(link.fromBlock, *out, link.fromTag);
        ConnectionPoint toEnd = MakeEnd(link.toBlock, *in, link.toTag);
        fromEnd.varName = outName.c_str();
        toEnd.varName = inName.c_str();
        ++count;
        const int32_t goOn = atFrom ? fn(&fromEnd, &toEnd, data) : fn(&toEnd, &fromEnd, data);
        if (goOn == 0) break;
    }
    return count;
}

extern "C" int32_t kivCallBlockFunction(KivHandle block, int32_t functionId, void* data) {
    RecordCall("kivCallBlockFunction", block, functionId);
    HostBlock* callee = Host::Instance().FindBlock(block);
    return callee != nullptr ? CallBlock(*callee, functionId, data) : 0;
}

extern "C" KivHandle kivGetRootSystem(int32_t flags) {
    RecordCall("kivGetRootSystem", flags);
    return Host::RootSystem;
}

extern "C" int32_t kivBroadcastFunctionCallsEx(KivHandle system, int32_t functionId, void* data, int32_t nested) {
    RecordCall("kivBroadcastFunctionCallsEx", system, functionId, nested);
    if (system != Host::RootSystem) return 0;
    Host& host = Host::Instance();
    std::vector<KivHandle> handles;
    host.ForEachBlock([&handles](HostBlock& block) { handles.push_back(block.handle); });
    int32_t called = 0;
    for (KivHandle handle : handles) {
        HostBlock* block = host.FindBlock(handle);
        if (block == nullptr) continue;
        CallBlock(*block, functionId, data);
        ++called;
    }
    return called;
}

extern "C" int32_t kivGetBlockVar(KivHandle block, int32_t var, BlockVarDescription* description) {
    RecordCall("kivGetBlockVar", block, var);
    const host::VariableDescription* variable = FindVariable(Host::Instance().FindBlock(block), var);
    if (variable == nullptr || description == nullptr) return 0;
    // The caller's size says how much of the record is its own; nothing beyond it is written.
    const int32_t size = description->size;
    if (size < static_cast<int32_t>(offsetof(BlockVarDescription, name) + sizeof(description->name))) return 1;
    description->name = variable->name.c_str();
    return 1;
}

extern "C" KivHandle kivBCLCreateList(int32_t a, int32_t b, int32_t c) {
    RecordCall("kivBCLCreateList", a, b, c);
    return host::ObjectRegistry::Instance().Add(std::make_unique<host::BlockList>());
}

extern "C" int32_t kivBCLAddBlock(KivHandle list, KivHandle block, int32_t flags) {
    RecordCall("kivBCLAddBlock", list, block, flags);
    auto* found = host::ObjectRegistry::Instance().Find<host::BlockList>(list);
    if (found == nullptr || block == 0) return -1;
    return found->Add(block);
}

extern "C" KivHandle* kivGetObjectArray(KivHandle object, int32_t a, int32_t b, int32_t* count) {
    RecordCall("kivGetObjectArray", object, a, b);
    auto* list = host::ObjectRegistry::Instance().Find<host::BlockList>(object);
    if (list == nullptr || list->Blocks().empty()) {
        if (count != nullptr) *count = 0;
        return nullptr;
    }
    if (count != nullptr) *count = static_cast<int32_t>(list->Blocks().size());
    return list->Blocks().data();
}
