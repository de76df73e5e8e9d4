/*
 * Empties folders in the calling process for as long as a callback allows and hands the rest to a
 * background process. RemoveFolders collects what survives its own pass and gives it to
 * RemoveDetached, which forks twice and waits only for the short-lived middle process. When either
 * fork fails, the work falls back to RemoveHere in the caller.
 */
#include "blockhost/FolderRemoval.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <system_error>

namespace blockhost {

namespace fs = std::filesystem;

namespace {

void RemoveHere(const std::vector<fs::path>& folders) {
    std::error_code ignored;
    for (const fs::path& folder : folders) fs::remove_all(folder, ignored);
}

// In the detached process: nothing of its parent's but the folders to remove.
[[noreturn]] void RemoveAsOrphan(const std::vector<fs::path>& folders) {
    // Signal handlers and the signal mask survive a fork, so what the parent set up would
    // otherwise still apply here.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int fd = 0; fd <= 2; ++fd)
        if (null >= 0) ::dup2(null, fd);
    const long open = ::sysconf(_SC_OPEN_MAX);
    for (int fd = 3; fd < (open > 0 && open < 65536 ? open : 65536); ++fd) ::close(fd);
    RemoveHere(folders);
    ::_exit(0);
}

}  // namespace

void RemoveDetached(const std::vector<fs::path>& folders) {
    if (folders.empty()) return;
    const pid_t child = ::fork();
    if (child < 0) {
        RemoveHere(folders);
        return;
    }
    if (child == 0) {
        // The grandchild is nobody's child to wait for: its parent ends at once.
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0) RemoveAsOrphan(folders);
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The middle process exits with 1 when its own fork fails; then no orphan is at work and the
    // caller has to remove the folders.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) RemoveHere(folders);
}

void RemoveFolders(const std::vector<fs::path>& folders, const std::function<bool()>& inTime) {
    std::vector<fs::path> left;
    for (const fs::path& folder : folders) {
        std::error_code error;
        bool emptied = true;
        for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
            if (!inTime()) {
                emptied = false;
                break;
            }
            std::error_code ignored;
            fs::remove_all(entry->path(), ignored);
        }
        std::error_code ignored;
        if (!emptied || !fs::remove(folder, ignored)) {
            // remove also answers false for a folder that was already gone; this check keeps such
            // a folder from costing a process.
            if (fs::exists(fs::symlink_status(folder, ignored))) left.push_back(folder);
        }
    }
    RemoveDetached(left);
}

}  // namespace blockhost
