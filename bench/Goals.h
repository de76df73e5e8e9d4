// The lines from which scripts/bench.sh builds its summary. A program appends one line per figure
// to the file that the environment variable KIV_BENCH_GOALS names (nothing when it is unset), so
// that the script never has to read the programs' own tables:
//   GOAL <name> <figure> <goal>      a figure that passes when it is at most the goal
//   FIGURE <name> <value> <unit>     a figure shown for what it says, with no goal of its own
// A name is "<program>:<what>" without blanks; a figure that could not be measured is "nan".
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace bench {

// The program's name as the summary shows it: its file name without the "_bench" ending.
inline std::string ProgramName(const char* argv0) {
    std::string_view name = argv0 != nullptr ? argv0 : "";
    if (const auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
    constexpr std::string_view ending = "_bench";
    if (name.size() > ending.size() && name.ends_with(ending)) name.remove_suffix(ending.size());
    return std::string(name);
}

namespace detail {

inline void AppendLine(const std::string& line) {
    const char* path = std::getenv("KIV_BENCH_GOALS");
    if (path == nullptr || *path == '\0') return;
    std::FILE* file = std::fopen(path, "a");
    if (file == nullptr) {
        std::fprintf(stderr, "cannot append to %s (KIV_BENCH_GOALS)\n", path);
        return;
    }
    std::fputs(line.c_str(), file);
    std::fclose(file);
}

// Blanks would split the line's fields.
inline std::string Field(std::string_view text) {
    std::string field(text);
    for (char& c : field)
        if (c == ' ' || c == '\t' || c == '\n') c = '_';
    return field;
}

inline std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", value);
    return text;
}

}  // namespace detail

inline void ReportGoal(std::string_view name, double figure, double goal) {
    detail::AppendLine("GOAL " + detail::Field(name) + " " + detail::Number(figure) + " " + detail::Number(goal) +
                       "\n");
}

inline void ReportFigure(std::string_view name, double value, std::string_view unit) {
    detail::AppendLine("FIGURE " + detail::Field(name) + " " + detail::Number(value) + " " + detail::Field(unit) +
                       "\n");
}

}  // namespace bench
