/*
 * Splits CSV text into trimmed cells in one pass, building a cell, then a record, then the list.
 * Commas end cells and line ends end records, except inside quotes, where both are kept as text.
 * The line counter advances on quoted line ends too, so records and errors name their line in the
 * source.
 */
#include "host/CsvReader.h"

#include "host/DiagramError.h"

namespace host {
namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::vector<CsvRecord> SplitCsv(std::string_view text, const std::filesystem::path& shown) {
    // Always throws, and the code below relies on it: after the missing-quote error the loop would
    // otherwise read past the end of the text.
    const auto fail = [&shown](int line, const std::string& what) { throw DiagramError(shown, line, what); };
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<CsvRecord> records;
    CsvRecord record{1, {}};
    std::string cell;
    bool quotedRecord = false;
    int line = 1;
    const auto lineEnd = [&text](std::size_t at) -> std::size_t {  // length of the line end at `at`, or 0
        if (text[at] == '\n') return 1;
        if (text[at] != '\r') return 0;
        return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
    };
    const auto endCell = [&] {
        record.cells.emplace_back(Trim(cell));
        cell.clear();
    };
    const auto endRecord = [&] {
        endCell();
        // An empty line yields one empty cell and is dropped. A line holding only "" is kept
        // through quotedRecord, and a lone comma gives two cells, so it is kept as well.
        const bool blank = record.cells.size() == 1 && record.cells[0].empty() && !quotedRecord;
        if (!blank) records.push_back(std::move(record));
        record = CsvRecord{line, {}};
        quotedRecord = false;
    };
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (const std::size_t end = lineEnd(at)) {
            at += end;
            // Counted before endRecord, which stamps the next record with this number.
            ++line;
            endRecord();
        } else if (c == ',') {
            ++at;
            endCell();
        } else if (c == '"' && Trim(cell).empty()) {
            const int start = line;
            cell.clear();
            quotedRecord = true;
            for (++at;; ++at) {
                if (at >= text.size()) fail(start, "a quoted value has no closing quote");
                if (text[at] == '"') {
                    if (at + 1 < text.size() && text[at + 1] == '"') {
                        cell += '"';
                        ++at;
                        continue;
                    }
                    ++at;
                    break;
                }
                if (const std::size_t quotedEnd = lineEnd(at)) {
                    line += 1;
                    cell.append(text.substr(at, quotedEnd));
                    at += quotedEnd - 1;
                    continue;
                }
                cell += text[at];
            }
            while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
            if (at < text.size() && text[at] != ',' && lineEnd(at) == 0)
                fail(line, "text after a quoted value; quote the whole value");
        } else {
            cell += c;
            ++at;
        }
    }
    // Ends a last record that has no line end. For the text "1," this adds the empty second cell.
    if (!cell.empty() || !record.cells.empty() || quotedRecord) endRecord();
    return records;
}

}  // namespace host
