// CSV as spreadsheets and simulation tools write it, split into records that remember their line.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct CsvRecord {
    int line = 0;  // where the record starts
    std::vector<std::string> cells;
};

// A UTF-8 byte order mark is skipped, lines end in LF, CR LF or CR, and a value may be quoted (""
// inside quotes is one "), so a quoted header or number reads like an unquoted one. Spaces and
// tabs around a value are dropped; blank lines are skipped. Throws DiagramError naming `shown`.
std::vector<CsvRecord> SplitCsv(std::string_view text, const std::filesystem::path& shown);

}  // namespace host
