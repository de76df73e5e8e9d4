#include "blockhost/SavedTextsFile.h"

#include <charconv>
#include <set>

#include "host/FileError.h"
#include "host/PathGuard.h"
#include "host/ShownText.h"

namespace host {

namespace {

constexpr std::string_view Header = "blockhost saved texts 1\n";
constexpr std::size_t Limit = std::size_t{256} << 20;

}  // namespace

std::string FormatSavedTexts(const SavedTexts& texts) {
    std::string file(Header);
    for (const auto& [name, text] : texts) {
        file.append("block ").append(name).append(" ").append(std::to_string(text.size())).append("\n");
        file.append(text).append("\n");
    }
    return file;
}

SavedTexts ReadSavedTextsFile(const std::filesystem::path& file) {
    const std::string content = ReadFileText(file, file, Limit);
    if (!content.starts_with(Header))
        throw FileError(file, 1, "not a file of saved block texts: the first line must be \"blockhost saved texts 1\"");
    SavedTexts texts;
    std::set<std::string> names;
    std::size_t at = Header.size();
    int line = 2;
    while (at < content.size()) {
        const std::size_t end = content.find('\n', at);
        const std::string_view entry(content.data() + at, (end == std::string::npos ? content.size() : end) - at);
        const std::size_t space = entry.rfind(' ');
        std::size_t length = 0;
        std::from_chars_result read{};
        const bool parsed =
            entry.starts_with("block ") && space != std::string_view::npos && space > 6 && space + 1 < entry.size() &&
            (read = std::from_chars(entry.data() + space + 1, entry.data() + entry.size(), length)).ptr ==
                entry.data() + entry.size();
        if (end == std::string::npos || !parsed)
            throw FileError(file, line, "expected \"block NAME LENGTH\", found " + ShownText(entry));
        std::string name(entry.substr(6, space - 6));
        // A length too large to hold leaves `length` at 0, which an empty text would then match.
        if (read.ec != std::errc())
            throw FileError(file, line,
                            "the length " + ShownText(entry.substr(space + 1)) + " of the text of block " +
                                ShownText(name) + " is too large");
        const std::size_t textStart = end + 1;
        if (length > content.size() - textStart || content.size() - textStart - length < 1 ||
            content[textStart + length] != '\n')
            throw FileError(file, line,
                            "the text of block " + ShownText(name) + " is not " + std::to_string(length) +
                                " bytes followed by a line end");
        if (!names.insert(name).second) throw FileError(file, line, "a second text for block " + ShownText(name));
        std::string text = content.substr(textStart, length);
        for (const char c : text) line += c == '\n' ? 1 : 0;
        line += 2;
        texts.emplace_back(std::move(name), std::move(text));
        at = textStart + length + 1;
    }
    return texts;
}

}  // namespace host
