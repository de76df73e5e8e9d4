// What `blockhost run` holds in memory for large inputs and long runs, each measured in a child
// process of its own as the growth of its peak resident memory:
// - reading a diagram whose input series (or the matrix file its one row names) is 16 MiB, over
//   the file's size (goal: at most 2): a series of scalar rows, a matrix of one-digit numbers
//   (its text is smaller than its doubles) and a matrix of six-decimal numbers;
// - a run that writes every recorded matrix after every step (--every-step), 4N steps against N:
//   the extra growth per extra step, in bytes (goal: at most 64; the files stream to disk).
// - a run that loads its blocks' texts (--load-texts) from a 64 MiB file, over the file's size: the
//   growth beyond the same run without the file (goal: at most 1.5; the blocks keep none of it),
//   for blocks that ignore their texts (eight of them, and one with all of it) and for calculators
//   that each copy a model file out of theirs; and from a 16 MiB file whose one calculator copies
//   a model file of all of it (the largest word the host reads, which it must not copy). That
//   calculator keeps a copy of the word while the host lends it, as its load rule says, so the
//   run holds the text and the copy at once: the goal is on the growth beyond the plug-in's copy
//   (what the host holds), and the whole growth is shown beside it (at least 2).
// Five repetitions each; the medians are printed and go to scripts/bench.sh's summary. With
// KIV_BENCH_SMOKE set (scripts/bench.sh --smoke) one repetition of inputs a sixteenth as large
// shows that it runs.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/Goals.h"
#include "bench/Median.h"
#include "blockhost/Diagram.h"
#include "blockhost/RunCommand.h"
#include "blockhost/SavedTextsFile.h"
#include "host/CallLog.h"
#include "host/SavedText.h"

namespace {

namespace fs = std::filesystem;

struct Sizes {
    int repetitions;
    std::size_t inputBytes;
    int64_t everyStepSteps;  // and four times as many
    std::size_t textsBytes;
    std::size_t modelCopyWordBytes;
};
constexpr Sizes Measured{5, std::size_t{16} << 20, 4000, std::size_t{64} << 20, host::MaxSavedWordBytes};
constexpr Sizes Smoke{1, std::size_t{1} << 20, 250, std::size_t{4} << 20, host::MaxSavedWordBytes / 16};
Sizes sizes = Measured;

constexpr double ReadGoal = 2.0;
constexpr double BytesPerStepGoal = 64.0;
constexpr double LoadTextsGoal = 1.5;

using bench::Median;

// A line "Key:   N kB" of /proc/self/status, in kB; -1 without it.
long StatusKilobytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
    return -1;
}

// How far `work` raises the peak resident memory (kB) of a child process that does only it; -1
// when the work failed or the peak could not be read.
long PeakGrowth(const std::function<void()>& work) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        // The peak starts afresh at what the child holds now.
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = StatusKilobytes("VmRSS");
        long growth = -1;
        try {
            work();
            growth = StatusKilobytes("VmHWM") - before;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
        const ssize_t written = ::write(fds[1], &growth, sizeof growth);
        ::_exit(written == sizeof growth ? 0 : 1);
    }
    ::close(fds[1]);
    long growth = -1;
    if (child < 0 || ::read(fds[0], &growth, sizeof growth) != sizeof growth) growth = -1;
    ::close(fds[0]);
    int status = 0;
    if (child > 0) ::waitpid(child, &status, 0);
    return growth;
}

// Lines of `make(i)` up to `bytes` in all, after `header`.
std::size_t WriteLines(const fs::path& file, const std::string& header, const std::function<std::string(int64_t)>& make,
                       std::size_t bytes) {
    std::ofstream out(file, std::ios::binary);
    out << header;
    std::size_t written = header.size();
    for (int64_t i = 1; written < bytes; ++i) {
        const std::string line = make(i);
        out << line;
        written += line.size();
    }
    return written;
}

struct ReadCase {
    const char* name;
    fs::path diagram;
    std::size_t bytes;  // of the file that dominates
};

std::vector<ReadCase> MakeReadCases(const fs::path& folder) {
    std::mt19937 random(1);
    std::uniform_real_distribution<double> real(0.0, 1000.0);
    std::vector<ReadCase> cases;
    int64_t rows = 0;
    const std::size_t seriesBytes = WriteLines(
        folder / "scalars.csv", "step,acc.Increment,acc.Step\n",
        [&](int64_t i) {
            rows = i;
            char line[64];
            std::snprintf(line, sizeof line, "%lld,%.6g,%lld\n", static_cast<long long>(i), real(random),
                          static_cast<long long>(i % 2));
            return std::string(line);
        },
        sizes.inputBytes);
    std::ofstream(folder / "scalars.toml") << "steps = " << rows
                                           << "\n[[blocks]]\nname = \"acc\"\nplugin = \"accumulatorb\"\n"
                                              "[inputs]\nfile = \"scalars.csv\"\n";
    cases.push_back({"series_of_scalars", folder / "scalars.toml", seriesBytes});
    const auto matrix = [&](const char* name, const std::function<std::string()>& element) {
        const std::size_t bytes = WriteLines(
            folder / (std::string(name) + ".csv"), "",
            [&](int64_t) {
                std::string line = element();
                for (int c = 1; c < 100; ++c) line += "," + element();
                return line + "\n";
            },
            sizes.inputBytes);
        std::ofstream(folder / (std::string(name) + ".in.csv")) << "step,m.X\n1," << name << ".csv\n";
        std::ofstream(folder / (std::string(name) + ".toml"))
            << "steps = 1\n[[blocks]]\nname = \"m\"\nplugin = \"columnmeana\"\n[inputs]\nfile = \"" << name
            << ".in.csv\"\n";
        cases.push_back({name, folder / (std::string(name) + ".toml"), bytes});
    };
    std::uniform_int_distribution<int> digit(0, 9);
    matrix("matrix_of_digits", [&] { return std::to_string(digit(random)); });
    matrix("matrix_of_decimals", [&] {
        char text[32];
        std::snprintf(text, sizeof text, "%.6f", real(random) / 1000.0);
        return std::string(text);
    });
    return cases;
}

// A run of `steps` steps that writes its recorded matrix after every step into `folder`.
void RunEveryStep(const fs::path& folder, int64_t steps) {
    const fs::path out = folder / ("out" + std::to_string(steps));
    fs::remove_all(out);
    fs::create_directories(out);
    const fs::path diagram = folder / ("every" + std::to_string(steps) + ".toml");
    std::ofstream(diagram) << "steps = " << steps
                           << "\n[[blocks]]\nname = \"rec\"\nplugin = \"recorderb\"\n"
                              "[record]\nscalars = [\"rec.RowCount\"]\nmatrices = [\"rec.X\"]\n";
    blockhost::RunOptions options;
    options.diagram = diagram;
    options.output = out / "run.csv";
    options.pluginsDir = KIV_PLUGIN_DIR;
    options.everyStep = true;
    std::ostringstream stdoutText, stderrText;
    if (blockhost::RunDiagramCommand(options, stdoutText, stderrText) != 0) throw std::runtime_error(stderrText.str());
}

struct LoadTextsCase {
    const char* name;
    const char* plugin;
    int blocks;
    const char* textStart;         // each block's text begins so; filler makes up its share of the file
    std::size_t bytes;             // of all the texts
    std::size_t keptByPlugin = 0;  // bytes of its text that the plug-in copies and keeps while it loads
};

// A model copy as large as a saved word may be, and the words before it.
constexpr char ModelCopyStart[] = "kivbcppsetupparameters begin end\nz91_model ";

std::vector<LoadTextsCase> LoadTextsCases() {
    const std::size_t modelCopyText = sizes.modelCopyWordBytes + sizeof ModelCopyStart - 1;
    return {
        {"load_texts_ignored", "probenewer", 8, "", sizes.textsBytes},
        {"load_texts_one_block", "probenewer", 1, "", sizes.textsBytes},
        {"load_texts_calculators", "evaluator7", 16, ModelCopyStart, sizes.textsBytes},
        {"load_texts_model_copy", "evaluator7", 1, ModelCopyStart, modelCopyText, sizes.modelCopyWordBytes},
    };
}

// The case's diagram, and the file of its blocks' texts, c.bytes in all.
std::pair<fs::path, fs::path> WriteLoadTexts(const fs::path& folder, const LoadTextsCase& c) {
    const fs::path diagram = folder / (std::string(c.name) + ".toml");
    std::ofstream toml(diagram);
    toml << "steps = 1\n";
    blockhost::SavedTexts texts;
    for (int b = 0; b < c.blocks; ++b) {
        const std::string name = "b" + std::to_string(b);
        toml << "[[blocks]]\nname = \"" << name << "\"\nplugin = \"" << c.plugin << "\"\n";
        std::string text = c.textStart;
        text.resize(c.bytes / static_cast<std::size_t>(c.blocks), 'V');
        texts.emplace_back(name, std::move(text));
    }
    const fs::path file = folder / (std::string(c.name) + ".texts");
    std::ofstream(file, std::ios::binary) << blockhost::FormatSavedTexts(texts);
    return {diagram, file};
}

void RunWithTexts(const fs::path& diagram, const fs::path& texts) {
    blockhost::RunOptions options;
    options.diagram = diagram;
    options.output = diagram.parent_path() / "loaded.csv";
    options.pluginsDir = KIV_PLUGIN_DIR;
    options.loadTexts = texts;
    std::ostringstream stdoutText, stderrText;
    if (blockhost::RunDiagramCommand(options, stdoutText, stderrText) != 0) throw std::runtime_error(stderrText.str());
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    host::CallLog::Instance().SetEnabled(false);
    if (std::getenv("KIV_BENCH_SMOKE") != nullptr) sizes = Smoke;
    const int64_t EveryStepSteps = sizes.everyStepSteps;
    const int64_t LongerSteps = 4 * EveryStepSteps;
    std::string pattern = (fs::temp_directory_path() / "runmemorybench.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    const fs::path folder = pattern;
    const std::string program = bench::ProgramName(argv[0]);
    int status = 0;

    std::printf(
        "peak resident growth while reading a diagram, over the size of its largest input (goal: at most %.0f)\n",
        ReadGoal);
    for (const ReadCase& c : MakeReadCases(folder)) {
        std::vector<double> ratios;
        for (int i = 0; i < sizes.repetitions; ++i) {
            const long growth = PeakGrowth([&] { blockhost::ReadDiagram(c.diagram, KIV_PLUGIN_DIR); });
            if (growth < 0) status = 1;
            ratios.push_back(growth < 0 ? 1e9 : static_cast<double>(growth) * 1024.0 / static_cast<double>(c.bytes));
        }
        std::printf("  %-20s %6.1f MB  median %.2f\n", c.name, static_cast<double>(c.bytes) / 1e6, Median(ratios));
        bench::ReportGoal(program + ":" + c.name + ":peak/file", Median(ratios), ReadGoal);
    }

    std::vector<double> perStep;
    for (int i = 0; i < sizes.repetitions; ++i) {
        const long shorter = PeakGrowth([&] { RunEveryStep(folder, EveryStepSteps); });
        const long longer = PeakGrowth([&] { RunEveryStep(folder, LongerSteps); });
        if (shorter < 0 || longer < 0) status = 1;
        perStep.push_back(static_cast<double>(longer - shorter) * 1024.0 /
                          static_cast<double>(LongerSteps - EveryStepSteps));
    }
    std::printf(
        "\n--every-step: peak resident growth per step from %lld to %lld steps: median %.1f bytes (goal: at "
        "most %.0f)\n",
        static_cast<long long>(EveryStepSteps), static_cast<long long>(LongerSteps), Median(perStep), BytesPerStepGoal);
    bench::ReportGoal(program + ":every_step:bytes/step", Median(perStep), BytesPerStepGoal);

    std::printf(
        "\n--load-texts: peak resident growth beyond the run without it, over the file's size (goal: at most "
        "%.1f)\n",
        LoadTextsGoal);
    for (const LoadTextsCase& c : LoadTextsCases()) {
        const std::pair<fs::path, fs::path> files = WriteLoadTexts(folder, c);
        const fs::path& diagram = files.first;
        const fs::path& texts = files.second;
        const auto fileBytes = static_cast<double>(fs::file_size(texts));
        std::vector<double> ratios, hostRatios;
        for (int i = 0; i < sizes.repetitions; ++i) {
            const long without = PeakGrowth([&] { RunWithTexts(diagram, {}); });
            const long with = PeakGrowth([&] { RunWithTexts(diagram, texts); });
            if (without < 0 || with < 0) status = 1;
            const double growth = without < 0 || with < 0 ? 1e15 : static_cast<double>(with - without) * 1024.0;
            ratios.push_back(growth / fileBytes);
            hostRatios.push_back((growth - static_cast<double>(c.keptByPlugin)) / fileBytes);
        }
        if (c.keptByPlugin == 0) {
            std::printf("  %-24s %5.1f MB %2d %-10s blocks  median %.2f\n", c.name, fileBytes / 1e6, c.blocks, c.plugin,
                        Median(ratios));
            bench::ReportGoal(program + ":" + c.name + ":peak/file", Median(ratios), LoadTextsGoal);
        } else {
            std::printf("  %-24s %5.1f MB %2d %-10s blocks  median %.2f beyond the plug-in's copy, %.2f in all\n",
                        c.name, fileBytes / 1e6, c.blocks, c.plugin, Median(hostRatios), Median(ratios));
            bench::ReportGoal(program + ":" + c.name + ":peak_beyond_plugin_copy/file", Median(hostRatios),
                              LoadTextsGoal);
            bench::ReportFigure(program + ":" + c.name + ":peak/file", Median(ratios), "x");
        }
        fs::remove(texts);
    }

    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return status;
}
