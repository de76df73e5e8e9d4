// Host memory is tracked here, so tests see leaks, double frees and frees of memory the host never
// gave out: what plug-ins receive (kivAllocate and every text a service creates) and the data
// blocks of matrix variables, each in a pool of its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace host {

enum class Pool {
    Plugin,  // kivAllocate and host texts, freed by plug-ins with kivFree
    Matrix,  // matrix data blocks, which only the host frees
};

class MemoryLedger {
public:
    static MemoryLedger& Instance();

    // Null when the injected failure hits or the system has no memory.
    void* Allocate(std::size_t size, Pool pool = Pool::Plugin);
    // Moves the block's contents into size bytes (in place where the allocator can). When the
    // system cannot give size bytes, fallbackSize (if larger than zero) is tried before giving
    // up. Null leaves the block as it was. An injected failure hits only requests that grow.
    void* Reallocate(void* block, std::size_t size, Pool pool, std::size_t fallbackSize = 0);
    // Freeing null does nothing; a pointer the pool does not hold is a fault (see FaultHandler).
    void Free(void* block, Pool pool = Pool::Plugin);
    bool Owns(const void* block) const { return live_.count(block) != 0; }
    // The size the block was allocated with; 0 for a block the ledger does not hold.
    std::size_t SizeOf(const void* block) const;

    std::size_t LiveCount(Pool pool = Pool::Plugin) const { return Of(pool).count; }
    std::size_t LiveBytes(Pool pool = Pool::Plugin) const { return Of(pool).bytes; }
    // The most bytes the pool held at once since the last ResetPeak.
    std::size_t PeakBytes(Pool pool = Pool::Plugin) const { return Of(pool).peak; }
    void ResetPeak(Pool pool) { Of(pool).peak = Of(pool).bytes; }
    std::uint64_t AllocationCount(Pool pool = Pool::Plugin) const { return Of(pool).allocations; }

    // Makes the nth allocation of the pool from now fail (1 = the next one); 0 cancels.
    void FailAllocation(std::uint64_t nth, Pool pool = Pool::Plugin) { Of(pool).failAt = nth; }

    using FaultHandler = void (*)(const std::string& what);
    // The default handler prints and aborts: a double or foreign free is never survivable in a test.
    void SetFaultHandler(FaultHandler handler);

private:
    struct Entry {
        std::size_t size;
        Pool pool;
    };
    struct PoolState {
        std::size_t count = 0;
        std::size_t bytes = 0;
        std::size_t peak = 0;
        std::uint64_t allocations = 0;
        std::uint64_t failAt = 0;
    };
    PoolState& Of(Pool pool) { return pools_[static_cast<std::size_t>(pool)]; }
    const PoolState& Of(Pool pool) const { return pools_[static_cast<std::size_t>(pool)]; }
    // Counts a request for more memory and says whether the injected failure takes it.
    bool InjectedFailure(Pool pool);
    void Add(void* block, std::size_t size, Pool pool);
    void Remove(std::unordered_map<const void*, Entry>::iterator it);
    void Fault(const char* format, const void* block, Pool pool) const;

    std::unordered_map<const void*, Entry> live_;
    std::array<PoolState, 2> pools_{};
    FaultHandler fault_ = nullptr;
};

// Copies text into fresh ledger memory (null stays null).
char* DuplicateText(const char* text);
char* DuplicateText(const std::string& text);

}  // namespace host
