#include "blockhost/CommandErrors.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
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

namespace {

volatile std::sig_atomic_t received = 0;
volatile std::sig_atomic_t shielded = 0;
bool keepUntilExit = false;
// Set while nothing of a run that ends its process would need removing: a signal ends it at once.
volatile std::sig_atomic_t endAtOnce = 0;

// "blockhost: interrupted by signal N; no output file was written", from inside a handler.
void EndNow(int signal) {
    char text[96] = "blockhost: interrupted by signal ";
    std::size_t used = std::strlen(text);
    char digits[12];
    std::size_t count = 0;
    for (int rest = signal; count == 0 || rest > 0; rest /= 10) digits[count++] = static_cast<char>('0' + rest % 10);
    while (count > 0) text[used++] = digits[--count];
    const char tail[] = "; no output file was written\n";
    std::memcpy(text + used, tail, sizeof tail - 1);
    used += sizeof tail - 1;
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, used);
    ::_exit(RunInterruptedBase + signal);
}
constexpr int Watched[] = {SIGINT, SIGTERM, SIGHUP};
// GNU timeout sends its signal to the run and then to the run's whole process group: a repeat
// that follows the first signal this closely is the same request.
constexpr long RepeatWindowNs = 1000000000;
// When the first signal came; touched only by the handler, which the watched signals cannot
// interrupt (they are all blocked while it runs).
timespec firstSignalAt{};

extern "C" void NoteSignal(int signal) {
    if (endAtOnce != 0) EndNow(signal);
    const int savedErrno = errno;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const long sinceFirst = (now.tv_sec - firstSignalAt.tv_sec) * 1000000000L + (now.tv_nsec - firstSignalAt.tv_nsec);
    if (received == 0) {
        received = signal;
        firstSignalAt = now;
    } else if (shielded == 0 && sinceFirst >= RepeatWindowNs) {
        // Asked again while the run has not stopped (a plug-in that does not return from its
        // event): the process ends as the signal would end it.
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        sigemptyset(&standard.sa_mask);
        ::sigaction(signal, &standard, nullptr);
        ::raise(signal);  // delivered when the handler returns
    }
    errno = savedErrno;
}

}  // namespace

RunInterrupted::RunInterrupted(int signal)
    : std::runtime_error("interrupted by signal " + std::to_string(signal) + "; no output file was written"),
      signal_(signal) {}

std::optional<std::uint64_t> MemoryLimitFrom(std::string_view meminfo) {
    std::optional<std::uint64_t> available;
    std::optional<std::uint64_t> swapFree;
    while (!meminfo.empty()) {
        const std::size_t end = std::min(meminfo.find('\n'), meminfo.size());
        const std::string_view line = meminfo.substr(0, end);
        meminfo.remove_prefix(std::min(end + 1, meminfo.size()));
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, colon);
        std::string_view value = line.substr(colon + 1);
        while (value.starts_with(' ')) value.remove_prefix(1);
        std::uint64_t kilobytes = 0;
        const auto read = std::from_chars(value.data(), value.data() + value.size(), kilobytes);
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

InterruptionWatch::InterruptionWatch() {
    received = 0;
    shielded = 0;
    endAtOnce = keepUntilExit ? 1 : 0;
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : Watched) sigaddset(&action.sa_mask, signal);
    for (std::size_t i = 0; i < std::size(Watched); ++i) {
        ::sigaction(Watched[i], nullptr, &previous_[i]);
        // A signal the caller ignores (nohup, a background job) stays ignored.
        if (previous_[i].sa_handler != SIG_IGN) ::sigaction(Watched[i], &action, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &previousPipe_);
}

InterruptionWatch::~InterruptionWatch() {
    endAtOnce = 0;
    if (keepUntilExit) {
        shielded = 1;
        return;
    }
    for (std::size_t i = 0; i < std::size(Watched); ++i) ::sigaction(Watched[i], &previous_[i], nullptr);
    ::sigaction(SIGPIPE, &previousPipe_, nullptr);
    received = 0;
    shielded = 0;
}

void InterruptionWatch::Shield() {
    shielded = 1;
}

void InterruptionWatch::KeepUntilExit() {
    keepUntilExit = true;
}

void InterruptionWatch::Holding() {
    endAtOnce = 0;
}

const volatile std::sig_atomic_t& InterruptionWatch::Received() {
    return received;
}

}  // namespace blockhost
