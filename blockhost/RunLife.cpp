#include "blockhost/RunLife.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <iterator>

#include "blockhost/CommandErrors.h"
#include "blockhost/FolderRemoval.h"

namespace blockhost {

namespace {

// What the handler reads and writes. Only RunLife changes them, as its phase changes.
volatile std::sig_atomic_t received = 0;
// Set in Committing and Removing: a further signal is only noted.
volatile std::sig_atomic_t shielded = 0;
// Set while a run that ends its process holds nothing it would have to remove: a signal ends it.
volatile std::sig_atomic_t endAtOnce = 0;
bool endsWithTheProcess = false;
std::chrono::milliseconds removalBudget{100};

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
constexpr std::int64_t RepeatWindowNs = 1000000000;
// When the first signal came; touched only by the handler, which the watched signals cannot
// interrupt (they are all blocked while it runs).
timespec firstSignalAt{};

extern "C" void NoteSignal(int signal) {
    if (endAtOnce != 0) EndNow(signal);
    const int savedErrno = errno;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // In 64 bits: a long of a 32-bit build holds barely two seconds of nanoseconds.
    const std::int64_t sinceFirst = (static_cast<std::int64_t>(now.tv_sec) - firstSignalAt.tv_sec) * 1000000000 +
                                    (now.tv_nsec - firstSignalAt.tv_nsec);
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

RunLife::RunLife() {
    received = 0;
    shielded = 0;
    endAtOnce = endsWithTheProcess ? 1 : 0;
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

RunLife::~RunLife() {
    Enter(RunPhase::Removing);
    const auto start = std::chrono::steady_clock::now();
    // Without a signal the folders go here, so that the run ends with nothing left; once one has
    // come, the user is not kept waiting for more than a moment.
    RemoveFolders(discarded_,
                  [start] { return Received() == 0 || std::chrono::steady_clock::now() - start < removalBudget; });
    if (endsWithTheProcess) return;  // still shielded: nothing may change the run's status now
    for (std::size_t i = 0; i < std::size(Watched); ++i) ::sigaction(Watched[i], &previous_[i], nullptr);
    ::sigaction(SIGPIPE, &previousPipe_, nullptr);
    received = 0;
    shielded = 0;
}

void RunLife::EndsWithTheProcess() {
    endsWithTheProcess = true;
}

void RunLife::Enter(RunPhase phase) {
    phase_ = phase;
    // Past Reading the run may hold what it must remove: a signal waits for the next check.
    endAtOnce = phase == RunPhase::Reading && endsWithTheProcess ? 1 : 0;
    shielded = phase == RunPhase::Committing || phase == RunPhase::Removing ? 1 : 0;
}

int RunLife::Received() {
    return received;
}

const volatile std::sig_atomic_t* RunLife::StopFlag() {
    return &received;
}

void RunLife::Stop() {
    // From here on the run only removes what it leaves: no further signal may cut that short.
    Enter(RunPhase::Removing);
    throw RunInterrupted(received);
}

void RunLife::Discard(std::filesystem::path folder) {
    if (!folder.empty()) discarded_.push_back(std::move(folder));
}

void RunLife::SetRemovalBudget(std::chrono::milliseconds budget) {
    removalBudget = budget;
}

}  // namespace blockhost
