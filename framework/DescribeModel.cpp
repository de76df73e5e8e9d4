// Reads a model's variable table the way the model itself does, and
//   --toml FILE     writes the block description that the host reads beside a deliverable;
//   --toml FILE --model-file NAME   the same for a deliverable whose blocks start from that model
//                   file (a calculator's);
//   --readme FILE   checks that the README's variable table says what the model's table says.
// Built once per model with KIVBCPP_MODEL_NAME and KIVBCPP_VARIABLE_TABLE defined.
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#ifndef KIVBCPP_MODEL_NAME
#error "define KIVBCPP_MODEL_NAME and KIVBCPP_VARIABLE_TABLE"
#endif

// The # operator does not expand its argument, so KIVBCPP_TEXT expands the macro first and hands
// the result on. With a model name defined as Foo this gives "Foo"; KIVBCPP_TEXT_OF alone would
// give "KIVBCPP_MODEL_NAME".
#define KIVBCPP_TEXT_OF(x) #x
#define KIVBCPP_TEXT(x) KIVBCPP_TEXT_OF(x)

namespace {

// Every pointer refers to a string literal made by the table macro, so nothing is owned or freed.
struct Variable {
    const char* name;
    const char* type;
    const char* direction;
    const char* meaning;
};

constexpr bool KnownDirection(std::string_view direction) {
    return direction == "input" || direction == "output" || direction == "state";
}
// The meaning is one cell of the README's table and one TOML string.
constexpr bool OneCell(std::string_view meaning) {
    // A '|' would split the README cell, and a line break would cut the row that CheckReadme
    // compares line by line; Quoted does not escape line breaks either.
    return !meaning.empty() && meaning.find_first_of("|\n\r") == std::string_view::npos;
}

// The table is included twice. This pass only checks each entry at compile time; the next, after
// the #undef, turns the same entries into array elements.
#define KIV_VARIABLE(name, type, direction, meaning)                                          \
    static_assert(KnownDirection(#direction), #name ": direction is input, output or state"); \
    static_assert(OneCell(meaning), #name ": the meaning is one line without '|'");
#include KIVBCPP_VARIABLE_TABLE
#undef KIV_VARIABLE

const Variable Table[] = {
#define KIV_VARIABLE(name, type, direction, meaning) {#name, #type, #direction, meaning},
#include KIVBCPP_VARIABLE_TABLE
#undef KIV_VARIABLE
};

// A TOML basic string.
std::string Quoted(const char* text) {
    // Only quotes and backslashes gain a backslash: a\b becomes "a\\b".
    std::string out = "\"";
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '"' || *p == '\\') out += '\\';
        out += *p;
    }
    return out + "\"";
}

std::string Description(const char* modelFile) {
    std::ostringstream out;
    out << "model = " << Quoted(KIVBCPP_TEXT(KIVBCPP_MODEL_NAME)) << "\n";
    // This key has to precede the first [[variables]] header, because TOML assigns any key after a
    // header to that table.
    if (modelFile != nullptr) out << "model_file = " << Quoted(modelFile) << "\n";
    for (const Variable& v : Table) {
        out << "\n[[variables]]\n"
            << "name = " << Quoted(v.name) << "\n"
            << "type = " << Quoted(v.type) << "\n"
            << "direction = " << Quoted(v.direction) << "\n"
            << "description = " << Quoted(v.meaning) << "\n";
    }
    return out.str();
}

const char ReadmeHeader[] = "| Variable | Type | Direction | Meaning |";

// The order of the rows is that of the model's table, and CheckReadme compares them exactly,
// spacing included.
std::vector<std::string> ReadmeRows() {
    std::vector<std::string> rows{ReadmeHeader, "|---|---|---|---|"};
    for (const Variable& v : Table)
        rows.push_back(std::string("| `") + v.name + "` | " + v.type + " | " + v.direction + " | " + v.meaning + " |");
    return rows;
}

int WriteDescription(const char* path, const char* modelFile) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << Description(modelFile);
    // Closing flushes the buffer, so the one test below catches a failed open, write or flush.
    out.close();
    if (!out) {
        std::cerr << path << ": cannot write the block description\n";
        return 1;
    }
    return 0;
}

int CheckReadme(const char* path) {
    std::ifstream in(path);
    if (!in) {
        std::cerr << path << ": cannot read\n";
        return 1;
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        // A README with CRLF line ends compares equal to one with LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    const std::vector<std::string> expected = ReadmeRows();
    std::size_t first = 0;
    while (first < lines.size() && lines[first] != ReadmeHeader) ++first;
    // The table runs to the first line that does not start with '|', so a surplus row makes found
    // longer and fails the check too.
    std::size_t last = first;
    while (last < lines.size() && !lines[last].empty() && lines[last][0] == '|') ++last;
    const std::vector<std::string> found(lines.begin() + static_cast<std::ptrdiff_t>(first),
                                         lines.begin() + static_cast<std::ptrdiff_t>(last));
    if (found == expected) return 0;
    std::cerr << path << ":" << first + 1 << ": the variable table differs from the model's; it should read\n";
    for (const std::string& row : expected) std::cerr << row << "\n";
    return 1;
}

}  // namespace

// Exit status 0 means written or matching, 1 a file problem or a differing table, 2 wrong
// arguments.
int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--toml") == 0) return WriteDescription(argv[2], nullptr);
    if (argc == 5 && std::strcmp(argv[1], "--toml") == 0 && std::strcmp(argv[3], "--model-file") == 0)
        return WriteDescription(argv[2], argv[4]);
    if (argc == 3 && std::strcmp(argv[1], "--readme") == 0) return CheckReadme(argv[2]);
    std::cerr << "usage: " << argv[0] << " --toml FILE [--model-file NAME] | --readme FILE\n";
    return 2;
}
