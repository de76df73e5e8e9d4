#include "host/Ledger.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace host {
namespace {

void AbortOnFault(const std::string& what) {
    std::fprintf(stderr, "host memory fault: %s\n", what.c_str());
    std::abort();
}

}  // namespace

MemoryLedger& MemoryLedger::Instance() {
    // Never destroyed: plug-ins unloaded at process exit may still free host memory.
    static auto* ledger = new MemoryLedger();
    return *ledger;
}

void* MemoryLedger::Allocate(std::size_t size) {
    ++allocations_;
    if (failAt_ != 0 && --failAt_ == 0) return nullptr;
    // Never hand out null for a successful zero-byte request: callers test for null.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr) live_.emplace(block, size);
    return block;
}

void MemoryLedger::Free(void* block) {
    if (block == nullptr) return;
    auto it = live_.find(block);
    if (it == live_.end()) {
        char text[96];
        std::snprintf(text, sizeof text, "free of %p, which the host did not allocate or already freed", block);
        (fault_ != nullptr ? fault_ : &AbortOnFault)(text);
        return;
    }
    live_.erase(it);
    std::free(block);
}

std::size_t MemoryLedger::LiveBytes() const {
    std::size_t total = 0;
    for (const auto& entry : live_) total += entry.second;
    return total;
}

void MemoryLedger::FailAllocation(std::uint64_t nth) {
    failAt_ = nth;
}

void MemoryLedger::SetFaultHandler(FaultHandler handler) {
    fault_ = handler;
}

char* DuplicateText(const char* text) {
    if (text == nullptr) return nullptr;
    const std::size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(MemoryLedger::Instance().Allocate(length + 1));
    if (copy != nullptr) std::memcpy(copy, text, length + 1);
    return copy;
}

char* DuplicateText(const std::string& text) {
    return DuplicateText(text.c_str());
}

}  // namespace host
