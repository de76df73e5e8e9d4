// CSV records as spreadsheets and simulation tools write them, each with the line it starts on.
#include <gtest/gtest.h>

#include <string>

#include "blockhost/CsvReader.h"
#include "tests/unit/diagram/FileErrorOf.h"

namespace {

// Each case flattens its records into one string, "LINE:cell|cell" with ";" between records, so
// that a single comparison checks the line numbers, the cell borders and the texts, or else the
// refusal.
TEST(CsvReaderTest, SplitsRecordsAndRemembersTheirLines) {
    struct Case {
        const char* name;
        std::string text;
        std::string records;  // "LINE:cell|cell;..." or the error
    };
    const Case cases[] = {
        {"plain", "a,b\n1,2\n", "1:a|b;2:1|2"},
        {"byte order mark, CR LF, no last line end", "\xEF\xBB\xBFstep,x\r\n1,2", "1:step|x;2:1|2"},
        {"CR alone ends a line", "a\rb\r\rc", "1:a;2:b;4:c"},
        {"blank lines are skipped, spaces trimmed", "\n a , b \n\n\t\n1,\n", "2:a|b;5:1|"},
        {"empty cells stay", ",,\n", "1:||"},
        {"quotes keep commas, doubled quotes and line ends", "\"a,b\",\"say \"\"hi\"\"\"\n\"x\ny\",z\n",
         "1:a,b|say \"hi\";2:x\ny|z"},
        {"a quoted empty value is a record", "\"\"\n", "1:"},
        {"NUL stays in the cell", std::string("a\0b,c\n", 6), std::string("1:a\0b|c", 7)},
        {"unclosed quote", "a\n\"b,c\nd\n", "s.csv:2: a quoted value has no closing quote"},
        {"text after a quote", "\"a\"b\n", "s.csv:1: text after a quoted value; quote the whole value"},
        {"a quote inside a value stays in it", "a\"b,c\n", "1:a\"b|c"},
        {"a last record that ends in a comma", "a,b\n1,", "1:a|b;2:1|"},
        {"CR LF inside quotes is one line end", "\"x\r\ny\",z\n2\n", "1:x\r\ny|z;3:2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string records;
        const std::string error = FileErrorOf([&] {
            for (const blockhost::CsvRecord& record : blockhost::SplitCsv(c.text, "s.csv")) {
                records += (records.empty() ? "" : ";") + std::to_string(record.line) + ":";
                for (std::size_t i = 0; i < record.cells.size(); ++i) records += (i > 0 ? "|" : "") + record.cells[i];
            }
        });
        // When the text is refused, the error takes the place of the records, so a refused case
        // cannot pass on its cells.
        EXPECT_EQ(error == "accepted" ? records : error, c.records);
    }
}

}  // namespace
