// What the fuzz targets share: a private folder for the files an input becomes, the splitting of
// one input into several texts, and a round of the process-wide host that starts clean and aborts
// (so that libFuzzer keeps the input) when the input left host memory or objects behind.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "blockhost/Diagram.h"
#include "host/CallLog.h"
#include "host/Host.h"
#include "host/HostError.h"
#include "host/LanguageModule.h"
#include "host/Ledger.h"

namespace fuzzsupport {

namespace fs = std::filesystem;

// The folder of this process's files, made on first use and removed at exit.
inline const fs::path& Folder() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "kivfuzz.XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) abort();
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(Folder(), ignored);
        });
        return fs::path(pattern);
    }();
    return folder;
}

inline void WriteFile(const fs::path& file, std::string_view text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
}

// The folder's diagram d.toml, whose blocks use the plug-in "fz" of the folder's plugins/: its
// library is only looked for, never loaded. Made once.
inline void MakePluginFolder() {
    fs::create_directory(Folder() / "plugins");
    WriteFile(Folder() / "plugins" / "fz.so", "");
}

// Reads the folder's diagram as blockhost does; a refusal is a HostError, anything else a fault.
inline void ReadFolderDiagram() {
    try {
        blockhost::ReadDiagram(Folder() / "d.toml", Folder() / "plugins");
    } catch (const host::HostError&) {
    }
}

// The input's parts, split by lines "---8<---"; parts it lacks are empty.
inline std::vector<std::string_view> Split(std::string_view input, std::size_t parts) {
    static constexpr std::string_view Separator = "\n---8<---\n";
    std::vector<std::string_view> result(parts);
    for (std::size_t i = 0; i < parts; ++i) {
        const std::size_t end = i + 1 < parts ? input.find(Separator) : std::string_view::npos;
        result[i] = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + Separator.size());
    }
    return result;
}

// One input's use of the host, as a test fixture frames a test: no calls logged (the log would
// grow without end), nothing recorded or injected before, no block, memory or module after.
class HostRound {
public:
    HostRound() {
        host::Host::Instance().Reset();
        host::CallLog::Instance().SetEnabled(false);
        memory_ = host::MemoryLedger::Instance().LiveCount();
        matrices_ = host::Host::Instance().LiveMatrixBlocks();
        modules_ = host::LiveLanguageModules();
    }
    HostRound(const HostRound&) = delete;
    HostRound& operator=(const HostRound&) = delete;
    ~HostRound() {
        host::Host::Instance().Reset();
        host::CallLog::Instance().SetEnabled(false);
        Check(host::MemoryLedger::Instance().LiveCount(), memory_, "host memory");
        Check(host::Host::Instance().LiveMatrixBlocks(), matrices_, "matrix blocks");
        Check(host::LiveLanguageModules(), modules_, "language modules");
    }

private:
    static void Check(std::size_t now, std::size_t before, const char* what) {
        if (now == before) return;
        std::fprintf(stderr, "fuzz: the input left %s behind (%zu, was %zu)\n", what, now, before);
        abort();
    }

    std::size_t memory_ = 0;
    std::size_t matrices_ = 0;
    std::size_t modules_ = 0;
};

// Runs body(false) as it is, then body(true) with one host allocation of that run failing, chosen
// by the input's bytes: a reader's way out of a failed allocation meets every input too. The
// second run checks no results, only that nothing crashes or is left behind.
template <class Body>
void AlsoWithAFailedAllocation(const uint8_t* data, size_t size, Body body) {
    host::MemoryLedger& ledger = host::MemoryLedger::Instance();
    const std::uint64_t before = ledger.AllocationCount();
    body(false);
    const std::uint64_t allocations = ledger.AllocationCount() - before;
    if (allocations == 0) return;
    std::uint64_t pick = 14695981039346656037u;
    for (size_t i = 0; i < size; ++i) pick = (pick ^ data[i]) * 1099511628211u;
    ledger.FailAllocation(pick % allocations + 1);
    body(true);
    ledger.FailAllocation(0);
}

}  // namespace fuzzsupport
