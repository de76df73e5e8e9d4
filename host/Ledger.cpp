#include "host/Ledger.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace host {
namespace {

// Large blocks get pages of their own. Growing one then moves page mappings instead of copying
// bytes, the old and the new block never exist side by side, and freeing one gives its memory
// back at once. malloc would do the same only while its own threshold for mapping stays low, and
// that threshold rises each time a large block is freed.
constexpr std::size_t MappedFloor = std::size_t{1} << 20;

// Whole pages for size bytes; 0 when that many cannot be counted.
std::size_t MappedLength(std::size_t size) {
    static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size <= SIZE_MAX - (page - 1) ? (size + page - 1) / page * page : 0;
}

void* MapPages(std::size_t size) {
    const std::size_t length = MappedLength(size);
    if (length == 0) return nullptr;
    void* block = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block != MAP_FAILED ? block : nullptr;
}

// Allocates, frees and resizes a block as its size calls for; resizing keeps the first bytes
// of the contents and leaves the block as it was when it fails.
void* RawAllocate(std::size_t size) {
    return size >= MappedFloor ? MapPages(size) : std::malloc(size == 0 ? 1 : size);
}

void RawFree(void* block, std::size_t size, bool mapped) {
    if (mapped)
        ::munmap(block, MappedLength(size));
    else
        std::free(block);
}

void* RawResize(void* block, std::size_t oldSize, bool mapped, std::size_t size) {
    if (mapped && size >= MappedFloor) {
        const std::size_t length = MappedLength(size);
        if (length == 0) return nullptr;
        void* moved = ::mremap(block, MappedLength(oldSize), length, MREMAP_MAYMOVE);
        return moved != MAP_FAILED ? moved : nullptr;
    }
    if (!mapped && size < MappedFloor) return std::realloc(block, size == 0 ? 1 : size);
    // Crossing the floor: one copy, once.
    void* fresh = RawAllocate(size);
    if (fresh == nullptr) return nullptr;
    std::memcpy(fresh, block, std::min(oldSize, size));
    RawFree(block, oldSize, mapped);
    return fresh;
}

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
    return state.failAt != 0 && --state.failAt == 0;
}

void MemoryLedger::Add(void* block, std::size_t size, Pool pool, bool mapped) {
    live_.emplace(block, Entry{size, pool, mapped});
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

void MemoryLedger::Fault(const char* format, const void* block, Pool pool) const {
    char text[160];
    std::snprintf(text, sizeof text, format, block, PoolName(pool));
    (fault_ != nullptr ? fault_ : &AbortOnFault)(text);
}

void* MemoryLedger::Allocate(std::size_t size, Pool pool) {
    if (InjectedFailure(pool)) return nullptr;
    // Never hand out null for a successful zero-byte request: callers test for null.
    void* block = RawAllocate(size);
    if (block != nullptr) Add(block, size, pool, size >= MappedFloor);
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
    const Entry old = it->second;
    void* moved = RawResize(block, old.size, old.mapped, size);
    if (moved == nullptr && fallbackSize != 0 && fallbackSize < size) {
        size = fallbackSize;
        moved = RawResize(block, old.size, old.mapped, size);
    }
    if (moved == nullptr) return nullptr;
    Remove(it);
    Add(moved, size, pool, size >= MappedFloor);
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
    const Entry entry = it->second;
    Remove(it);
    RawFree(block, entry.size, entry.mapped);
}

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

char* DuplicateText(const std::string& text) {
    return DuplicateText(text.c_str());
}

}  // namespace host
