// CSV as spreadsheets and simulation tools write it, split into records that remember their line.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace blockhost {

struct CsvRecord {
    int line = 0;  // where the record starts
    std::vector<std::string> cells;
};

// Reads CSV text one record at a time, keeping none: a large file costs its text and one record.
// A UTF-8 byte order mark is skipped, lines end in LF, CR LF or CR, and a value may be quoted (""
// inside quotes is one "), so a quoted header or number reads like an unquoted one. Spaces and
// tabs around a value are dropped; blank lines are skipped.
class CsvScanner {
public:
    // The text must outlive the scanner; messages name `shown`.
    CsvScanner(std::string_view text, std::filesystem::path shown);
    // The next record into `record` (its cells' room is reused); false at the end of the text.
    // Throws FileError naming `shown`.
    bool Next(CsvRecord& record);

private:
    // Length of the line end at `at`, or 0.
    std::size_t LineEnd(std::size_t at) const;

    std::string_view text_;
    std::filesystem::path shown_;
    std::size_t at_ = 0;
    int line_ = 1;
    std::string cell_;
};

// Every record of the text at once (for small texts).
std::vector<CsvRecord> SplitCsv(std::string_view text, const std::filesystem::path& shown);

}  // namespace blockhost
