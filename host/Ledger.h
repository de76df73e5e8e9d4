// Host memory handed to plug-ins (kivAllocate and every text a service creates) is tracked here,
// so tests see leaks, double frees and frees of memory the host never gave out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace host {

class MemoryLedger {
public:
    static MemoryLedger& Instance();

    // Null when the injected failure hits or the system has no memory.
    void* Allocate(std::size_t size);
    // Freeing null does nothing; a pointer the ledger does not hold is a fault (see FaultHandler).
    void Free(void* block);
    bool Owns(const void* block) const { return live_.count(block) != 0; }

    std::size_t LiveCount() const { return live_.size(); }
    std::size_t LiveBytes() const;
    std::uint64_t AllocationCount() const { return allocations_; }

    // Makes the nth allocation from now fail (1 = the next one); 0 cancels.
    void FailAllocation(std::uint64_t nth);

    using FaultHandler = void (*)(const std::string& what);
    // The default handler prints and aborts: a double or foreign free is never survivable in a test.
    void SetFaultHandler(FaultHandler handler);

private:
    std::unordered_map<const void*, std::size_t> live_;
    std::uint64_t allocations_ = 0;
    std::uint64_t failAt_ = 0;
    FaultHandler fault_ = nullptr;
};

// Copies text into fresh ledger memory (null stays null).
char* DuplicateText(const char* text);
char* DuplicateText(const std::string& text);

}  // namespace host
