/*
 * Splits CSV text into records in one forward pass over a borrowed view. CsvScanner keeps its
 * position, line count and unfinished cell as members, and a call of Next consumes bytes until a
 * record that is not blank is complete. SplitCsv drives the same scanner and copies each record
 * out, since Next overwrites the one it is given. Only faults in quoting are errors here; they
 * throw FileError with a line number.
 */
#include "blockhost/CsvReader.h"

#include "host/FileError.h"

namespace blockhost {

using host::FileError;

namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

}  // namespace

CsvScanner::CsvScanner(std::string_view text, std::filesystem::path shown) : text_(text), shown_(std::move(shown)) {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") text_.remove_prefix(3);
}

// `at` must lie inside the text. CR LF counts as 2, so the pair advances the line number once; a
// CR that is the last byte counts as 1.
std::size_t CsvScanner::LineEnd(std::size_t at) const {
    if (text_[at] == '\n') return 1;
    if (text_[at] != '\r') return 0;
    return at + 1 < text_.size() && text_[at + 1] == '\n' ? 2 : 1;
}

bool CsvScanner::Next(CsvRecord& record) {
    const auto fail = [this](int line, const std::string& what) { throw FileError(shown_, line, what); };
    std::size_t cells = 0;  // of record.cells, those of this record
    bool quotedRecord = false;
    record.line = line_;
    cell_.clear();
    const auto endCell = [&] {
        if (cells == record.cells.size()) record.cells.emplace_back();
        // Trimming comes after the quotes are gone, so blanks inside them go too: " 7 " in quotes
        // gives 7.
        record.cells[cells++].assign(Trim(cell_));
        cell_.clear();
    };
    // Ends the record; false for a blank line, which starts the record anew.
    const auto endRecord = [&] {
        endCell();
        // A line holding just "" is a record of one empty cell, not a blank line.
        if (cells == 1 && record.cells[0].empty() && !quotedRecord) {
            cells = 0;
            record.line = line_;
            return false;
        }
        // Drops cells left over from a longer record read before into the same object.
        record.cells.resize(cells);
        return true;
    };
    while (at_ < text_.size()) {
        const char c = text_[at_];
        if (const std::size_t end = LineEnd(at_)) {
            at_ += end;
            ++line_;
            if (endRecord()) return true;
            quotedRecord = false;
        } else if (c == ',') {
            ++at_;
            endCell();
        } else if (c == '"' && Trim(cell_).empty()) {
            // An unclosed quote runs to the end of the text, so the message gives the line where
            // it opened.
            const int start = line_;
            cell_.clear();
            quotedRecord = true;
            for (++at_;; ++at_) {
                if (at_ >= text_.size()) fail(start, "a quoted value has no closing quote");
                if (text_[at_] == '"') {
                    if (at_ + 1 < text_.size() && text_[at_ + 1] == '"') {
                        cell_ += '"';
                        ++at_;
                        continue;
                    }
                    ++at_;
                    break;
                }
                if (const std::size_t quotedEnd = LineEnd(at_)) {
                    line_ += 1;
                    cell_.append(text_.substr(at_, quotedEnd));
                    // The loop's own ++at_ adds the last byte: for CR LF, 1 here and 1 there.
                    at_ += quotedEnd - 1;
                    continue;
                }
                cell_ += text_[at_];
            }
            while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
            if (at_ < text_.size() && text_[at_] != ',' && LineEnd(at_) == 0)
                fail(line_, "text after a quoted value; quote the whole value");
        } else {
            // A run of plain bytes at once: most of a large file is numbers and commas. A quote
            // after nothing but blanks opens a quoted value.
            std::size_t plain = at_;
            bool blank = Trim(cell_).empty();
            for (; plain < text_.size(); ++plain) {
                const char d = text_[plain];
                if (d == ',' || d == '\n' || d == '\r' || (d == '"' && blank)) break;
                blank = blank && (d == ' ' || d == '\t');
            }
            cell_.append(text_.substr(at_, plain - at_));
            at_ = plain;
        }
    }
    // The last record may lack a line end. For "a," at the end, cells is 1 and endRecord adds the
    // empty second cell.
    if (!cell_.empty() || cells > 0 || quotedRecord) return endRecord();
    record.cells.clear();
    return false;
}

std::vector<CsvRecord> SplitCsv(std::string_view text, const std::filesystem::path& shown) {
    std::vector<CsvRecord> records;
    CsvScanner scanner(text, shown);
    CsvRecord record;
    while (scanner.Next(record)) records.push_back(record);
    return records;
}

}  // namespace blockhost
