/*
 * Caps the process's data memory at what the system can still supply and turns exceptions that end
 * a command into a message and an exit status. With the cap set, an allocation beyond it fails and
 * surfaces as std::bad_alloc, which ReportErrors answers with RunFailed. The cap comes from the
 * text of /proc/meminfo, parsed apart from the system calls.
 */
#include "blockhost/CommandErrors.h"

#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <new>
#include <ostream>
#include <string>

#include "blockhost/Diagram.h"
#include "blockhost/OutputFiles.h"
#include "host/ShownText.h"

namespace blockhost {

using host::EscapedText;
using host::FileError;

RunInterrupted::RunInterrupted(int signal)
    : std::runtime_error("interrupted by signal " + std::to_string(signal) + "; no output file was written"),
      signal_(signal) {}

// Needs both the MemAvailable and the SwapFree line, in either order, and otherwise answers
// nullopt. With 1000 kB and 24 kB the result is 1024 * 1024 = 1048576 bytes.
std::optional<std::uint64_t> MemoryLimitFrom(std::string_view meminfo) {
    std::optional<std::uint64_t> available;
    std::optional<std::uint64_t> swapFree;
    while (!meminfo.empty()) {
        const std::size_t end = std::min(meminfo.find('\n'), meminfo.size());
        const std::string_view line = meminfo.substr(0, end);
        // A last line without a newline has end equal to the size, so the clamp keeps end + 1 from
        // running past the text.
        meminfo.remove_prefix(std::min(end + 1, meminfo.size()));
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, colon);
        std::string_view value = line.substr(colon + 1);
        while (value.starts_with(' ')) value.remove_prefix(1);
        std::uint64_t kilobytes = 0;
        const auto read = std::from_chars(value.data(), value.data() + value.size(), kilobytes);
        // An overflowing number, or one not followed by exactly " kB", drops its line.
        if (read.ec != std::errc() || std::string_view(read.ptr, value.data() + value.size()) != " kB") continue;
        if (key == "MemAvailable") available = kilobytes;
        if (key == "SwapFree") swapFree = kilobytes;
    }
    if (!available || !swapFree) return std::nullopt;
    return (*available + *swapFree) * 1024;
}

void LimitMemoryToAvailable() {
#if defined(__SANITIZE_ADDRESS__)
    return;  // its shadow memory alone is far above any limit
#else
    std::ifstream file("/proc/meminfo");
    const std::string meminfo((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::optional<std::uint64_t> limit = MemoryLimitFrom(meminfo);
    rlimit current{};
    if (!limit || ::getrlimit(RLIMIT_DATA, &current) != 0) return;
    // Only ever lowers the soft limit: a finite one already at or below the computed value stays.
    // The hard limit is kept.
    if (current.rlim_cur != RLIM_INFINITY && current.rlim_cur <= *limit) return;
    current.rlim_cur = static_cast<rlim_t>(*limit);
    ::setrlimit(RLIMIT_DATA, &current);
#endif
}

int ReportErrors(std::ostream& err, const std::function<int()>& body) {
    // Every text is shown escaped, whoever built it: a path or a system's message may hold control
    // characters (escaping an escaped text changes nothing).
    try {
        return body();
    } catch (const FileError& e) {
        err << EscapedText(e.what()) << "\n";
        return RunRefused;
    } catch (const RunRefusal& e) {
        err << "blockhost: " << EscapedText(e.what()) << "\n";
        return RunRefused;
    } catch (const RunInterrupted& e) {
        err << "blockhost: " << EscapedText(e.what()) << "\n";
        // The status carries the signal number. This handler must precede the std::exception one,
        // which would also match.
        return RunInterruptedBase + e.Signal();
    } catch (const std::bad_alloc&) {
        err << "blockhost: out of memory\n";
        return RunFailed;
    } catch (const std::exception& e) {  // HostError, OutputError and whatever the file system throws
        err << "blockhost: " << EscapedText(e.what()) << "\n";
        return RunFailed;
    } catch (...) {
        err << "blockhost: an unknown error ended the command\n";
        return RunFailed;
    }
}

}  // namespace blockhost
