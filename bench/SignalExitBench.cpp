// How long `blockhost run` keeps a user waiting after SIGTERM: the seconds from the signal to the
// end of the process, for a diagram of 10,000 blocks that each work on a copy of their plug-in's
// model template (10,000 copies made, then removed), in a folder where a killed run left a working
// folder of 10,000 files. The signal is sent at moments of the run's phases, found by watching
// what the run does to its folders (inotify), not by the clock of another run: reading the
// diagram, the first model copy, half of them, the outputs' staging (the copies made), the middle
// and the end of the blocks' steps (placed in time between the staging and the commit of an
// undisturbed run), the commit, and half of the copies removed. The figure of a round is its
// worst moment, and the goal (at most 1 s) is on the median of the rounds, in wall time: waiting
// is what the user sees. The moments' own medians are shown too, with how often a run ended
// before its moment came (such a run measures nothing). The figures also go to scripts/bench.sh's
// summary (bench/Goals.h).
// With KIV_BENCH_SMOKE set (scripts/bench.sh --smoke) one round of a short diagram shows that it
// runs.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/Goals.h"
#include "bench/Median.h"
#include "bench/SecondsReporter.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int Rounds = 5;
constexpr int Blocks = 10000;
constexpr double GoalSeconds = 1.0;
// A run that neither ends nor reaches its moment in this time is not a run the figure can use.
constexpr std::chrono::seconds Patience{300};

// What the watch sees of a run, in the order a run does it.
enum class Marker {
    Started,     // the process exists
    WorkFolder,  // the working folder of the model copies is made
    Copies,      // model copies made so far
    Staging,     // the outputs' staging folder is made: every copy is there
    Committed,   // the scalar output is in place
    Removed,     // model copies removed so far
};

// A moment: when `marker` has come `count` times (copies), or, for two markers, `share` of the
// way from the first to the second in an undisturbed run.
struct Moment {
    const char* name;
    Marker marker;
    double share = 0;  // of the way to `until`, for a moment placed in time
    Marker until = Marker::Started;
};

const Moment Moments[] = {
    {"reading", Marker::Started, 0.5, Marker::WorkFolder},
    {"first_copy", Marker::Copies, 1.0 / Blocks},
    {"half_of_the_copies", Marker::Copies, 0.5},
    {"copies_made", Marker::Staging},
    {"stepping", Marker::Staging, 0.5, Marker::Committed},
    {"last_steps", Marker::Staging, 0.95, Marker::Committed},
    {"committed", Marker::Committed},
    {"half_removed", Marker::Removed, 0.5},
};

struct Setup {
    fs::path folder;
    fs::path diagram;
    int blocks = 0;
    // Seconds from the start of an undisturbed run to each marker it passed (medians of three).
    std::map<Marker, double> markerSeconds;
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

// The working folder of a run killed outright: a process that is gone, thousands of files.
void LeaveAKilledRunsFolder(const fs::path& tmp, int files) {
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    const fs::path left = tmp / ("blockhost-models." + std::to_string(gone) + ".bench1");
    fs::create_directories(left);
    for (int f = 0; f < files; ++f) std::ofstream(left / ("b" + std::to_string(f) + ".mdl")) << "left\n";
}

// Starts the run; answers its process.
pid_t StartRun(const Setup& setup) {
    const pid_t child = fork();
    if (child != 0) return child;
    setenv("TMPDIR", (setup.folder / "tmp").c_str(), 1);
    const std::string output = (setup.folder / "out" / "run.csv").string();
    const std::string diagram = setup.diagram.string();
    const char* null = "/dev/null";
    if (std::freopen(null, "w", stderr) == nullptr || std::freopen(null, "w", stdout) == nullptr) _exit(127);
    execl(KIV_BLOCKHOST, KIV_BLOCKHOST, "run", diagram.c_str(), "-o", output.c_str(), "--plugins", KIV_PLUGIN_DIR,
          "--templates", KIV_TEMPLATES_DIR, static_cast<char*>(nullptr));
    _exit(127);
}

// Watches the run's folders: the temporary folder for its working folder, that folder for the
// copies made and removed, the output folder for the staging folder and the committed output.
class RunWatch {
public:
    RunWatch(const Setup& setup) : setup_(setup), fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ < 0) return;
        inotify_add_watch(fd_, (setup.folder / "tmp").c_str(), IN_CREATE | IN_MOVED_TO);
        outWatch_ = inotify_add_watch(fd_, (setup.folder / "out").c_str(), IN_CREATE | IN_MOVED_TO);
    }
    RunWatch(const RunWatch&) = delete;
    RunWatch& operator=(const RunWatch&) = delete;
    ~RunWatch() {
        if (fd_ >= 0) close(fd_);
    }
    bool Ok() const { return fd_ >= 0; }

    void Started(pid_t child) {
        child_ = child;
        start_ = Clock::now();
        Note(Marker::Started);
    }

    // Whether `moment` has come; what has come by now is read first.
    bool Reached(const Moment& moment) {
        Read();
        if (moment.marker == Marker::Copies || moment.marker == Marker::Removed) {
            const int count = moment.marker == Marker::Copies ? copies_ : removed_;
            return count >= std::max(1, static_cast<int>(std::lround(moment.share * setup_.blocks)));
        }
        const auto from = seen_.find(moment.marker);
        if (from == seen_.end()) return false;
        if (moment.share == 0) return true;
        // In time: the share of the way between the two markers in an undisturbed run.
        const auto a = setup_.markerSeconds.find(moment.marker), b = setup_.markerSeconds.find(moment.until);
        if (a == setup_.markerSeconds.end() || b == setup_.markerSeconds.end()) return true;
        const double wait = moment.share * std::max(0.0, b->second - a->second);
        return std::chrono::duration<double>(Clock::now() - from->second).count() >= wait;
    }

    // Waits for what comes next (a few milliseconds at most) and takes it.
    void Wait() {
        pollfd p{fd_, POLLIN, 0};
        poll(&p, 1, 2);
        Read();
    }

    // Seconds from the start to each marker seen.
    std::map<Marker, double> Seconds() {
        Read();
        std::map<Marker, double> seconds;
        for (const auto& [marker, at] : seen_) seconds[marker] = std::chrono::duration<double>(at - start_).count();
        return seconds;
    }

private:
    void Note(Marker marker) { seen_.emplace(marker, Clock::now()); }

    void Read() {
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = read(fd_, buffer, sizeof buffer);
            if (got <= 0) return;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                Take(*event);
            }
        }
    }

    void Take(const inotify_event& event) {
        if ((event.mask & IN_Q_OVERFLOW) != 0) {
            Recount();
            return;
        }
        const std::string name = event.len > 0 ? event.name : "";
        if (event.wd == workWatch_) {
            if ((event.mask & IN_CREATE) != 0) ++copies_;
            if ((event.mask & IN_DELETE) != 0) ++removed_;
            return;
        }
        const std::string own = "." + std::to_string(child_) + ".";
        if (event.wd == outWatch_) {
            if (name == "run.csv") Note(Marker::Committed);
            if (name.rfind(".blockhost-run" + own, 0) == 0) Note(Marker::Staging);
            return;
        }
        if (name.rfind("blockhost-models" + own, 0) == 0 && workWatch_ < 0) {
            Note(Marker::WorkFolder);
            workFolder_ = setup_.folder / "tmp" / name;
            workWatch_ = inotify_add_watch(fd_, workFolder_.c_str(), IN_CREATE | IN_DELETE);
            Recount();  // the copies made before the watch
        }
    }

    // After a lost event: the copies there are counted again (made, or removed since all were).
    void Recount() {
        if (workFolder_.empty()) return;
        int present = 0;
        std::error_code error;
        for (fs::directory_iterator entry(workFolder_, error), end; !error && entry != end; entry.increment(error))
            ++present;
        if (seen_.count(Marker::Staging) == 0)
            copies_ = std::max(copies_, present);
        else
            removed_ = std::max(removed_, setup_.blocks - present);
    }

    const Setup& setup_;
    int fd_;
    int outWatch_ = -1;
    int workWatch_ = -1;
    fs::path workFolder_;
    pid_t child_ = 0;
    Clock::time_point start_;
    std::map<Marker, Clock::time_point> seen_;
    int copies_ = 0;
    int removed_ = 0;
};

// Follows the run until `reached` answers true (with nullopt) or the run ends (with its status);
// a run that does neither within Patience is killed, with status -1.
template <class Reached>
std::optional<int> Follow(RunWatch& watch, pid_t child, Reached reached) {
    const auto since = Clock::now();
    for (;;) {
        if (reached()) return std::nullopt;
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) return status;
        if (Clock::now() - since > Patience) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        watch.Wait();
    }
}

// A round's measurement of one moment: the seconds from the signal to the end of the process,
// nullopt when the run ended before its moment came, NaN when it ended in another way.
std::optional<double> SecondsToExit(const Setup& setup, const Moment& moment) {
    LeaveAKilledRunsFolder(setup.folder / "tmp", setup.blocks);
    RunWatch watch(setup);
    if (!watch.Ok()) return 0.0 / 0.0;
    const pid_t child = StartRun(setup);
    watch.Started(child);
    if (const std::optional<int> early = Follow(watch, child, [&] { return watch.Reached(moment); }))
        return *early == -1 || !WIFEXITED(*early) ? std::optional<double>(0.0 / 0.0) : std::nullopt;
    const auto sent = Clock::now();
    kill(child, SIGTERM);
    const std::optional<int> end = Follow(watch, child, [] { return false; });
    const double seconds = std::chrono::duration<double>(Clock::now() - sent).count();
    if (*end == -1) return 0.0 / 0.0;
    // A signal that comes before the run has taken signals in hand (a busy machine starts the
    // process late) ends it as the default action does, at once: that is an end too. Any other
    // end is not a run's.
    if (WIFSIGNALED(*end) && WTERMSIG(*end) == SIGTERM) return seconds;
    if (!WIFEXITED(*end)) return 0.0 / 0.0;
    return seconds;
}

// Each moment's measurements in the order of the rounds; nullopt for a moment a run ended before.
std::map<std::string, std::vector<std::optional<double>>>& Results() {
    static std::map<std::string, std::vector<std::optional<double>>> results;
    return results;
}

void SignalToExit(benchmark::State& state, const Moment* moment) {
    const Setup& setup = TheSetup();
    for (auto _ : state) {
        const std::optional<double> seconds = SecondsToExit(setup, *moment);
        Results()[moment->name].push_back(seconds);
        if (seconds && std::isnan(*seconds))
            state.SkipWithError("the run ended in another way than by itself or by the signal");
        state.SetIterationTime(seconds.value_or(0.0));
    }
}

using bench::Median;

std::string Name(const Moment& moment) {
    return std::string("SignalToExit/") + moment.name;
}

bool Prepare(Setup& setup, int blocks) {
    std::string pattern = (fs::temp_directory_path() / "signalexitbench.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return false;
    setup.folder = pattern;
    setup.blocks = blocks;
    fs::create_directories(setup.folder / "tmp");
    fs::create_directories(setup.folder / "out");
    setup.diagram = setup.folder / "blocks.toml";
    {
        std::ofstream out(setup.diagram);
        out << "steps = 20\n";
        for (int b = 0; b < blocks; ++b) out << "[[blocks]]\nname = \"r" << b << "\"\nplugin = \"relay\"\n";
        out << "[record]\nscalars = [\"r0.Echo\"]\n";
    }
    // Undisturbed runs, to know how far apart the markers of a moment placed in time are.
    std::map<Marker, std::vector<double>> seen;
    for (int run = 0; run < 3; ++run) {
        LeaveAKilledRunsFolder(setup.folder / "tmp", blocks);
        RunWatch watch(setup);
        if (!watch.Ok()) return false;
        const pid_t child = StartRun(setup);
        watch.Started(child);
        const int status = *Follow(watch, child, [] { return false; });
        for (const auto& [marker, seconds] : watch.Seconds()) seen[marker].push_back(seconds);
        if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "the undisturbed run failed (status %d)\n", status);
            return false;
        }
    }
    for (const auto& [marker, seconds] : seen) setup.markerSeconds[marker] = Median(seconds);
    std::printf("an undisturbed run of %d blocks: the copies made after %.2f s, the output committed after %.2f s\n",
                blocks, setup.markerSeconds[Marker::Staging], setup.markerSeconds[Marker::Committed]);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = std::getenv("KIV_BENCH_SMOKE") != nullptr;
    const int blocks = smoke ? 300 : Blocks;
    const int rounds = smoke ? 1 : Rounds;
    Setup& setup = TheSetup();
    if (!Prepare(setup, blocks)) return 1;

    std::vector<const Moment*> moments;
    for (const Moment& moment : Moments)
        if (!smoke || moment.marker == Marker::Copies || moment.marker == Marker::Committed) moments.push_back(&moment);
    // Rounds alternate over the moments, so that whatever else the machine does falls on all.
    for (int round = 0; round < rounds; ++round)
        for (const Moment* moment : moments)
            benchmark::RegisterBenchmark(Name(*moment).c_str(), SignalToExit, moment)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::SecondsReporter reporter(bench::SecondsReporter::Clock::Wall);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // What the detached removals have not removed yet goes with the folder.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::error_code ignored;
    fs::remove_all(setup.folder, ignored);
    if (reporter.failed) return 1;
    if (smoke) return 0;

    std::vector<double> worst(static_cast<std::size_t>(rounds), 0.0);
    const std::string program = bench::ProgramName(argv[0]);
    std::printf("\nSIGTERM to exit, %d blocks on template copies, wall time, medians of %d rounds\n", blocks, rounds);
    for (const Moment* moment : moments) {
        const std::vector<std::optional<double>>& runs = Results()[moment->name];
        std::vector<double> measured;
        for (std::size_t r = 0; r < runs.size(); ++r) {
            if (!runs[r]) continue;
            measured.push_back(*runs[r]);
            if (r < worst.size()) worst[r] = std::max(worst[r], *runs[r]);
        }
        const std::size_t missed = runs.size() - measured.size();
        std::printf("  %-20s %.3f s", moment->name, Median(measured));
        if (missed > 0) std::printf("  (%zu of %zu runs ended before it)", missed, runs.size());
        std::printf("\n");
        bench::ReportFigure(program + ":" + moment->name + ":seconds", Median(measured), "s");
    }
    const double figure = Median(worst);
    std::printf("  the worst moment of each round: %.3f s (goal: at most %.1f s)\n", figure, GoalSeconds);
    bench::ReportGoal(program + ":10000_blocks:seconds", figure, GoalSeconds);
    return 0;
}
