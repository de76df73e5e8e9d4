/*
 * Turns the text of an answer script into an EditorScript in one pass over its lines. A probe
 * setting has to come before the first [answer] line, and each [answer] line opens a new entry
 * that the key = value lines after it fill in. The first bad line ends the parse with its number
 * and a reason, so no partly read script gets out. Fields that no line sets keep the defaults of
 * their struct.
 */
#include "tool/EditorScript.h"

#include <cerrno>
#include <cstdlib>

#include "support/strings/TextEscapes.h"

namespace z91tool {

namespace {

// The empty check is needed because strtoll would read no digits yet leave end on the terminator,
// which looks like success. errno is cleared first since strtoll sets it only on failure. A value
// like 2147483648 fits a long long and is caught by the range test.
std::optional<int32_t> Number(const std::string& text) {
    if (text.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(value);
}

}  // namespace

std::optional<EditorScript> ParseEditorScript(std::string_view text, std::string* error) {
    EditorScript script;
    EditorAnswer* answer = nullptr;
    int lineNumber = 0;
    std::size_t start = 0;
    auto fail = [&](const std::string& what) {
        if (error != nullptr) *error = "line " + std::to_string(lineNumber) + ": " + what;
        return std::nullopt;
    };
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        // The tool takes its script as a C string, which a NUL would end early: the script checked
        // here would not be the script the tool follows. A comment line is no exception.
        if (line.find('\0') != std::string_view::npos) return fail("a NUL byte");
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (line.empty() || line.front() == '#') continue;
        if (line == "[answer]") {
            // The pointer stays good only until the next emplace_back, which may move the vector's
            // storage, and it is replaced right here whenever that happens.
            answer = &script.answers.emplace_back();
            continue;
        }
        // Only the first = splits the line, so defaults = a=1 keeps a=1 as its value.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) return fail("expected key = value");
        std::string_view key = line.substr(0, equals);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.remove_suffix(1);
        std::string_view raw = line.substr(equals + 1);
        while (!raw.empty() && (raw.front() == ' ' || raw.front() == '\t')) raw.remove_prefix(1);
        const std::optional<std::string> value = text_escapes::UnescapeText(raw);
        if (!value) return fail("bad escape in the value of " + std::string(key));
        // After an [answer] line, probe is no longer accepted and ends in the unknown key error
        // below.
        if (key == "probe" && answer == nullptr) {
            const auto number = Number(*value);
            if (!number) return fail("probe takes a number");
            script.probe = *number;
            continue;
        }
        if (answer == nullptr) return fail("unknown key " + std::string(key) + " before the first [answer]");
        if (key == "result" || key == "goto" || key == "outputs") {
            const auto number = Number(*value);
            if (!number) return fail(std::string(key) + " takes a number");
            if (key == "outputs" && (*number < 0 || *number > 8)) return fail("outputs takes 0 to 8");
            (key == "result" ? answer->result : key == "goto" ? answer->gotoBlock : answer->outputs) = *number;
        } else if (key == "text") {
            answer->text = *value;
        } else if (key == "defaults") {
            answer->defaults = *value;
        } else if (key == "type") {
            answer->type = *value;
        } else if (key == "appearance") {
            answer->appearance = *value;
        } else {
            return fail("unknown key " + std::string(key));
        }
    }
    return script;
}

}  // namespace z91tool
