#include "blockhost/SavedTextsFile.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <set>

#include "host/FileError.h"
#include "host/PathGuard.h"
#include "host/ShownText.h"

namespace blockhost {

using host::BoundedFile;
using host::FileError;
using host::ShownText;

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

namespace {

// The file read piece by piece: each text goes straight from the file into the string that keeps
// it, so that reading costs the texts and a small buffer, not a second copy of the file.
class TextsReader {
public:
    explicit TextsReader(const std::filesystem::path& file) : in_(file, file, Limit) {}

    std::size_t Size() const { return in_.Size(); }
    std::size_t Position() const { return position_; }
    bool AtEnd() { return Fill() == 0; }

    // The bytes up to the next line feed (not included), at most `most` of them; false when the
    // file ends first or the line is longer.
    bool Line(std::string& line, std::size_t most) {
        line.clear();
        for (;;) {
            if (Fill() == 0) return false;
            const char* start = buffer_.data() + at_;
            const auto* end = static_cast<const char*>(std::memchr(start, '\n', used_ - at_));
            const std::size_t take = end != nullptr ? static_cast<std::size_t>(end - start) : used_ - at_;
            if (line.size() + take > most) {
                line.append(start, std::min(take, most - line.size()));
                return false;
            }
            line.append(start, take);
            Advance(take + (end != nullptr ? 1 : 0));
            if (end != nullptr) return true;
        }
    }

    // Exactly n bytes into `to`; false when the file ends first.
    bool Bytes(char* to, std::size_t n) {
        while (n > 0) {
            std::size_t got = 0;
            if (at_ < used_) {
                got = std::min(n, used_ - at_);
                std::memcpy(to, buffer_.data() + at_, got);
                Advance(got);
            } else {
                // A long text goes from the file into its string without the buffer.
                got = in_.Read(to, n);
                if (got == 0) return false;
                position_ += got;
            }
            to += got;
            n -= got;
        }
        return true;
    }

private:
    // The bytes buffered and not yet taken; 0 at the end of the file.
    std::size_t Fill() {
        if (at_ < used_) return used_ - at_;
        at_ = 0;
        used_ = in_.Read(buffer_.data(), buffer_.size());
        return used_;
    }
    void Advance(std::size_t n) {
        at_ += n;
        position_ += n;
    }

    BoundedFile in_;
    std::array<char, 1 << 16> buffer_{};
    std::size_t at_ = 0;
    std::size_t used_ = 0;
    std::size_t position_ = 0;  // in the file, of the next byte not yet taken
};

// Longer than any entry line that names a block.
constexpr std::size_t MaxEntryLine = std::size_t{1} << 16;

}  // namespace

SavedTexts ReadSavedTextsFile(const std::filesystem::path& file) {
    TextsReader in(file);
    std::string entry;
    if (!in.Line(entry, Header.size()) || entry + "\n" != Header)
        throw FileError(file, 1, "not a file of saved block texts: the first line must be \"blockhost saved texts 1\"");
    SavedTexts texts;
    std::set<std::string> names;
    int line = 2;
    while (!in.AtEnd()) {
        const bool whole = in.Line(entry, MaxEntryLine);
        const std::size_t space = entry.rfind(' ');
        std::size_t length = 0;
        std::from_chars_result read{};
        const bool parsed =
            entry.starts_with("block ") && space != std::string::npos && space > 6 && space + 1 < entry.size() &&
            (read = std::from_chars(entry.data() + space + 1, entry.data() + entry.size(), length)).ptr ==
                entry.data() + entry.size();
        if (!whole || !parsed) throw FileError(file, line, "expected \"block NAME LENGTH\", found " + ShownText(entry));
        std::string name(entry.substr(6, space - 6));
        // A length too large to hold leaves `length` at 0, which an empty text would then match.
        if (read.ec != std::errc())
            throw FileError(file, line,
                            "the length " + ShownText(entry.substr(space + 1)) + " of the text of block " +
                                ShownText(name) + " is too large");
        // Measured against the file before any memory is taken for the text.
        const std::size_t left = in.Size() > in.Position() ? in.Size() - in.Position() : 0;
        std::string text;
        char end = '\0';
        if (length < left) {
            text.resize(length);
            if (!in.Bytes(text.data(), length) || !in.Bytes(&end, 1)) end = '\0';
        }
        if (end != '\n')
            throw FileError(file, line,
                            "the text of block " + ShownText(name) + " is not " + std::to_string(length) +
                                " bytes followed by a line end");
        if (!names.insert(name).second) throw FileError(file, line, "a second text for block " + ShownText(name));
        line += static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 2;
        texts.emplace_back(std::move(name), std::move(text));
    }
    return texts;
}

}  // namespace blockhost
