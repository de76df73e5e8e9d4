/*
 * Hands out heap blocks and records the size and pool of each, so that a resize or free of an
 * unknown block is reported instead of reaching the C heap. New blocks and growing resizes first
 * pass a countdown that can make them fail on purpose. Add and Remove keep the block map and the
 * totals of each pool in step.
 */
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

const char* PoolName(Pool pool) {
    return pool == Pool::Matrix ? "matrix" : "plug-in";
}

}  // namespace

MemoryLedger& MemoryLedger::Instance() {
    // Never destroyed: plug-ins unloaded at process exit may still free host memory.
    static auto* ledger = new MemoryLedger();
    return *ledger;
}

bool MemoryLedger::InjectedFailure(Pool pool) {
    PoolState& state = Of(pool);
    ++state.allocations;
    // With failAt at 3, two requests pass and the third fails; the count is then 0, which turns
    // injection off.
    return state.failAt != 0 && --state.failAt == 0;
}

void MemoryLedger::Add(void* block, std::size_t size, Pool pool) {
    live_.emplace(block, Entry{size, pool});
    PoolState& state = Of(pool);
    ++state.count;
    state.bytes += size;
    if (state.bytes > state.peak) state.peak = state.bytes;
}

void MemoryLedger::Remove(std::unordered_map<const void*, Entry>::iterator it) {
    PoolState& state = Of(it->second.pool);
    --state.count;
    state.bytes -= it->second.size;
    live_.erase(it);
}

// The format must take a pointer, then a string. A handler that was set may return, so callers
// must leave the block alone and return afterwards.
void MemoryLedger::Fault(const char* format, const void* block, Pool pool) const {
    char text[160];
    std::snprintf(text, sizeof text, format, block, PoolName(pool));
    (fault_ != nullptr ? fault_ : &AbortOnFault)(text);
}

void* MemoryLedger::Allocate(std::size_t size, Pool pool) {
    if (InjectedFailure(pool)) return nullptr;
    // Never hand out null for a successful zero-byte request: callers test for null.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr) Add(block, size, pool);
    return block;
}

void* MemoryLedger::Reallocate(void* block, std::size_t size, Pool pool, std::size_t fallbackSize) {
    auto it = live_.find(block);
    if (it == live_.end() || it->second.pool != pool) {
        Fault("resize of %p, which the %s pool does not hold", block, pool);
        return nullptr;
    }
    const bool grows = size > it->second.size;
    if (grows && InjectedFailure(pool)) return nullptr;
    // realloc leaves the block untouched when it fails, so the caller keeps a valid block.
    void* moved = std::realloc(block, size == 0 ? 1 : size);
    // Growing 100 bytes to 200 with a fallback of 150 tries 200, then 150. The size obtained is
    // the one recorded, and SizeOf tells it.
    if (moved == nullptr && fallbackSize != 0 && fallbackSize < size) {
        size = fallbackSize;
        moved = std::realloc(block, size);
    }
    if (moved == nullptr) return nullptr;
    // Remove comes first: if the block did not move, emplace would keep the old entry, and the
    // peak would count both sizes.
    Remove(it);
    Add(moved, size, pool);
    return moved;
}

void MemoryLedger::Free(void* block, Pool pool) {
    if (block == nullptr) return;
    auto it = live_.find(block);
    if (it == live_.end()) {
        Fault("free of %p, which the host did not allocate or already freed (%s pool)", block, pool);
        return;
    }
    if (it->second.pool != pool) {
        Fault("free of %p, which is not memory of the %s pool", block, pool);
        return;
    }
    Remove(it);
    std::free(block);
}

// Gives the size asked for; 0 means either an unknown block or a zero-byte request.
std::size_t MemoryLedger::SizeOf(const void* block) const {
    auto it = live_.find(block);
    return it != live_.end() ? it->second.size : 0;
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

// Text after an embedded NUL is not copied.
char* DuplicateText(const std::string& text) {
    return DuplicateText(text.c_str());
}

}  // namespace host
