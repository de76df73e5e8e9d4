/*
 * Packs model texts into a template file and gets them back. Render writes each text between a
 * begin and an end marker with a prefix on each line, and puts the result where the template has
 * its placeholder line; Extract walks such a file and undoes this. RefusalOf guards the round trip
 * by naming what stops a text from being embedded, and Render consults it before writing anything.
 */
#include "tool/ModelFileFormat.h"

namespace z91tool {

namespace {

// Lines without their line feed; a final line without one counts too, so joining with "\n" gives
// the text back.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// A template written on another system may end its lines with CR LF.
std::string_view WithoutCr(std::string_view line) {
    return !line.empty() && line.back() == '\r' ? line.substr(0, line.size() - 1) : line;
}

}  // namespace

std::string RefusalOf(std::string_view modelText) {
    if (modelText.find('\0') != std::string_view::npos) return "the model text holds a NUL byte";
    // Extract drops a carriage return at the end of a line, so a text holding one could come back
    // changed.
    if (modelText.find('\r') != std::string_view::npos) return "the model text holds a carriage return";
    for (std::string_view line : SplitLines(modelText)) {
        if (line.substr(0, MarkerPrefix.size()) == MarkerPrefix) return "the model text holds a marker line";
    }
    return {};
}

std::optional<std::string> Render(std::string_view templateText, const std::vector<std::string>& texts) {
    for (const std::string& text : texts) {
        if (!RefusalOf(text).empty()) return std::nullopt;
    }
    std::string embedded;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        embedded.append(BeginMarker).append(" ").append(std::to_string(i)).append("\n");
        // A text of a and a line feed splits into a and an empty line, so two prefixed lines are
        // written and the final line feed is not lost.
        for (std::string_view line : SplitLines(texts[i])) embedded.append(LinePrefix).append(line).append("\n");
        embedded.append(EndMarker).append(" ").append(std::to_string(i)).append("\n");
    }
    std::string out;
    int placeholders = 0;
    std::size_t start = 0;
    while (start < templateText.size()) {
        std::size_t end = templateText.find('\n', start);
        const bool lastLine = end == std::string_view::npos;
        if (lastLine) end = templateText.size();
        const std::string_view line = WithoutCr(templateText.substr(start, end - start));
        if (line == PlaceholderLine) {
            ++placeholders;
            out += embedded;
        } else if (line.substr(0, MarkerPrefix.size()) == MarkerPrefix) {
            // Read back, it would pair with the embedded markers or add texts that were never given.
            return std::nullopt;
        } else {
            // Copied from the template rather than from line, so a CR dropped for the comparison
            // is kept in the output.
            out.append(templateText.substr(start, end - start));
            if (!lastLine) out += '\n';
        }
        start = end + 1;
    }
    // Without a placeholder the texts would be lost, and with two they would be read back twice.
    if (placeholders != 1) return std::nullopt;
    return out;
}

std::optional<std::vector<std::string>> Extract(std::string_view modelFile) {
    std::vector<std::string> texts;
    // Holds a value just while between a begin and an end marker, which is how nested, stray and
    // unclosed markers are noticed.
    std::optional<std::string> current;
    for (std::string_view line : SplitLines(modelFile)) {
        line = WithoutCr(line);
        if (line.substr(0, BeginMarker.size()) == BeginMarker) {
            if (current) return std::nullopt;
            current.emplace();
            continue;
        }
        if (line.substr(0, EndMarker.size()) == EndMarker) {
            if (!current) return std::nullopt;
            // The line feed after the last line is the format's own.
            if (!current->empty()) current->pop_back();
            texts.push_back(std::move(*current));
            current.reset();
            continue;
        }
        // Lines outside the markers are template text and are ignored; a file with no markers
        // gives an empty list, not a failure.
        if (!current) continue;
        if (line.substr(0, LinePrefix.size()) != LinePrefix) return std::nullopt;
        current->append(line.substr(LinePrefix.size())).append("\n");
    }
    if (current) return std::nullopt;
    return texts;
}

}  // namespace z91tool
