/*
 * Checks the CSV text of an input series once, then replays it row by row during a run.
 * ReadInputSeries fills diagram.inputs with the text, the resolved columns and the matrices its
 * cells name, but keeps no parsed rows. SeriesCursor scans that same text again, and both passes
 * convert records through ToRow, differing only in how a matrix cell becomes an index and how a
 * failure is reported. ApplySeriesRow then copies a converted row into the variables, using
 * StoreMatrix for matrices. The series must therefore be read before a cursor is made, and its
 * text and matrices must stay unchanged while rows are applied.
 */
#include "blockhost/InputSeries.h"

#include <charconv>
#include <cstring>
#include <map>
#include <utility>

#include "abi/HostServices.h"
#include "abi/VariableValues.h"
#include "host/Host.h"
#include "host/PathGuard.h"
#include "host/ShownText.h"

namespace blockhost {

using host::Direction;
using host::EscapedText;
using host::FileError;
using host::Host;
using host::HostError;
using host::MatrixElementSize;
using host::ReadFileText;
using host::ResolveInside;
using host::ShownText;
using host::VariableDescription;

namespace fs = std::filesystem;

namespace {

bool Linked(const Diagram& diagram, const VariableRef& ref) {
    for (const DiagramLink& link : diagram.links)
        if (link.to.block == ref.block && link.to.variable == ref.variable) return true;
    return false;
}

// "# ROWSxCOLS", the form of a matrix without elements; false for anything else.
bool ReadEmptyShape(const std::string& text, MatrixValue& value) {
    if (!text.starts_with("#")) return false;
    std::string_view rest(text);
    rest.remove_prefix(1);
    while (rest.starts_with(' ')) rest.remove_prefix(1);
    const char* end = rest.data() + rest.size();
    const auto rows = std::from_chars(rest.data(), end, value.rows);
    // The test against the end comes before the dereference: a text such as "# 0" stops right
    // there, with no character left to look at.
    if (rows.ec != std::errc() || rows.ptr == end || *rows.ptr != 'x') return false;
    const auto cols = std::from_chars(rows.ptr + 1, end, value.cols);
    // from_chars accepts a minus sign, hence the sign checks. "# 0x5" passes with 0 rows and 5
    // columns; "# 2x3" is refused because neither side is zero.
    return cols.ec == std::errc() && cols.ptr == end && value.rows >= 0 && value.cols >= 0 &&
           (value.rows == 0 || value.cols == 0);
}

// A matrix cell is known by its text and the element type of its column: one file may be read for
// a double matrix and for a logical one.
std::string MatrixCellKey(const std::string& cell, char elementType) {
    // The type is exactly one character in front, so two different pairs cannot give the same key:
    // "m.csv" read as logical becomes "Lm.csv".
    return std::string(1, elementType) + cell;
}

double ElementValue(const ScalarBytes& element, char elementType) {
    return elementType == 'L' ? LoadValue<uint8_t>(element.bytes) : LoadValue<double>(element.bytes);
}

// The record's step and cells into `row`, a matrix cell as the index that `matrixOf` (cell,
// element type, column, line) answers; `fail` (line, what) does not return.
template <class MatrixOf, class Fail>
void ToRow(const Diagram& diagram, const CsvRecord& record, InputRow& row, MatrixOf matrixOf, Fail fail) {
    const InputSeries& series = diagram.inputs;
    const int line = record.line;
    const std::vector<std::string>& cells = record.cells;
    // The step takes one cell besides the columns: a series with two columns needs three cells in
    // every row, even where some are empty.
    if (cells.size() != series.columns.size() + 1)
        fail(line, "expected " + std::to_string(series.columns.size() + 1) + " values, found " +
                       std::to_string(cells.size()));
    const auto read = std::from_chars(cells[0].data(), cells[0].data() + cells[0].size(), row.step);
    // The pointer test refuses trailing characters: "3x" parses as 3 but stops before the x.
    if (read.ec != std::errc() || read.ptr != cells[0].data() + cells[0].size() || row.step < 1 ||
        row.step > diagram.steps)
        fail(line,
             "step " + ShownText(cells[0]) + " must be a whole number from 1 to " + std::to_string(diagram.steps));
    // The caller reuses the row, so every cell is reset first; otherwise an empty cell would carry
    // over the value of the previous row.
    row.values.assign(series.columns.size(), InputCell{});
    for (std::size_t c = 0; c < series.columns.size(); ++c) {
        const std::string& cell = cells[c + 1];
        if (cell.empty()) continue;
        const VariableRef& column = series.columns[c];
        const VariableDescription& variable = diagram.Variable(column);
        if (variable.IsMatrix()) {
            // A matrix type has its element type as the second character; a scalar's type is the
            // first one.
            row.values[c].matrix = matrixOf(cell, variable.type[1], column, line);
            continue;
        }
        std::string why;
        const auto value = ParseScalar(variable.type[0], cell, why);
        // The dereference below relies on fail throwing here.
        if (!value) fail(line, column.text + ": " + why);
        row.values[c].scalar = *value;
    }
}

// Calls store(element) for each element of a matrix file's checked text, row by row.
template <class Store>
void ForEachElement(const MatrixValue& value, const fs::path& shown, char elementType, Store store) {
    CsvScanner scanner(value.text, shown);
    CsvRecord record;
    std::string why;
    while (scanner.Next(record))
        for (const std::string& cell : record.cells) {
            const auto element = ParseScalar(elementType, cell, why);
            if (!element) throw HostError(EscapedText(shown.string()) + ": no longer the matrix that was checked");
            store(ElementValue(*element, elementType));
        }
}

// Makes the checking pass over a series. It holds references to the diagram and to both paths, so
// these must outlive it, and it appends to the diagram's columns and matrices without clearing
// them first.
class SeriesReader {
public:
    SeriesReader(Diagram& diagram, const fs::path& shown, const fs::path& folder)
        : diagram_(diagram), series_(diagram.inputs), shown_(shown), folder_(folder) {}

    void Read(const fs::path& file) {
        // The text is stored in the diagram before scanning, because SeriesCursor will read the
        // rows from it again.
        series_.text = ReadFileText(file, shown_, MaxSeriesBytes);
        series_.shown = shown_;
        CsvScanner scanner(series_.text, shown_);
        CsvRecord record;
        if (!scanner.Next(record)) Fail(1, "the input series is empty: it needs a header step,BLOCK.VARIABLE,...");
        ReadHeader(record);
        InputRow row;
        // Steps start at 1, so 0 lets any valid first row pass.
        int64_t last = 0;
        while (scanner.Next(record)) {
            // The converted row is not kept. The call serves to check each cell and, through
            // MatrixFile, to load the matrices that the cells name.
            ToRow(
                diagram_, record, row,
                [this](const std::string& cell, char elementType, const VariableRef& column, int line) {
                    return MatrixFile(cell, elementType, column.text, line);
                },
                [this](int line, const std::string& what) { Fail(line, what); });
            if (row.step <= last)
                Fail(record.line, "step " + std::to_string(row.step) + " does not follow step " + std::to_string(last) +
                                      ": steps must increase");
            last = row.step;
        }
    }

private:
    [[noreturn]] void Fail(int line, const std::string& what) const { throw FileError(shown_, line, what); }

    void ReadHeader(const CsvRecord& record) {
        const int line = record.line;
        if (record.cells[0] != "step") Fail(line, "the first column of an input series must be \"step\"");
        for (std::size_t c = 1; c < record.cells.size(); ++c) {
            std::string why;
            const auto ref = ResolveVariable(diagram_, record.cells[c], why);
            if (!ref) Fail(line, why);
            if (diagram_.Variable(*ref).direction != Direction::Input)
                Fail(line, ref->text + " is not an input; an input series feeds inputs");
            if (Linked(diagram_, *ref))
                Fail(line, ref->text + " already has a link; it cannot also take an input series");
            // Columns are compared by the block and variable they resolved to, not by their text.
            for (const VariableRef& other : series_.columns)
                if (other.block == ref->block && other.variable == ref->variable)
                    Fail(line, ref->text + " appears twice");
            series_.columns.push_back(*ref);
        }
    }

    // The index of the matrix that a cell names, reading its file the first time.
    int32_t MatrixFile(const std::string& cell, char elementType, const std::string& what, int line) {
        // Two lookups avoid reading a file again: first by cell text, then by resolved path.
        // "m.csv" and "./m.csv" are different cells but lead to the same path, so they share one
        // matrix.
        const std::string key = MatrixCellKey(cell, elementType);
        if (const auto known = series_.matrixCells.find(key); known != series_.matrixCells.end()) return known->second;
        // The cell is relative to the series' folder, while ResolveInside gets a path relative to
        // the diagram's folder. With the series in "in", the cell "m.csv" becomes "in/m.csv" and
        // "../m.csv" becomes "m.csv".
        const fs::path beside = series_.file.parent_path().lexically_relative(folder_);
        fs::path file;
        try {
            // The system's file calls end a name at a NUL, so the file opened could differ from
            // the one the cell spells.
            if (cell.find('\0') != std::string::npos) throw HostError(ShownText(cell) + " holds a NUL byte");
            file = ResolveInside(folder_, (beside / cell).lexically_normal().string());
        } catch (const HostError& e) {
            Fail(line, what + ": matrix file " + e.what());
        }
        int32_t index = 0;
        if (const auto known = read_.find({file, elementType}); known != read_.end()) {
            index = known->second;
        } else {
            const fs::path shown = (shown_.parent_path() / cell).lexically_normal();
            std::string text = ReadFileText(file, shown, MaxSeriesBytes);
            // Many files could each stay under the limit and still exhaust memory together.
            matrixBytes_ += text.size();
            // A file used for both element types is read and counted twice, since each type has
            // its own entry in read_.
            if (matrixBytes_ > MaxSeriesBytes)
                Fail(line, "the matrix files of the series hold more than " + std::to_string(MaxSeriesBytes >> 20) +
                               " MiB together");
            // Both lists grow together, so one index finds a matrix and the file it came from.
            series_.matrices.push_back(ReadMatrix(std::move(text), shown, elementType));
            series_.matrixFiles.push_back(file);
            index = static_cast<int32_t>(series_.matrices.size() - 1);
            read_.emplace(std::make_pair(file, elementType), index);
        }
        series_.matrixCells.emplace(key, index);
        return index;
    }

    // Checks a matrix file whole and keeps it as its numbers, or as its text where that is smaller
    // (a file of one-digit numbers takes a quarter of the room of its doubles).
    static MatrixValue ReadMatrix(std::string text, const fs::path& shown, char elementType) {
        MatrixValue value;
        CsvScanner scanner(text, shown);
        CsvRecord record;
        if (!scanner.Next(record)) {
            value.noData = true;
            return value;
        }
        // The shape counts only when it is the sole record; with a further one, the text goes
        // through the ordinary check from its first row.
        if (MatrixValue shape; record.cells.size() == 1 && ReadEmptyShape(record.cells[0], shape)) {
            CsvRecord further;
            if (!scanner.Next(further)) return shape;
        }
        value.cols = static_cast<int32_t>(record.cells.size());
        // The first scanner has already consumed a record, so a second one starts over to count
        // and check all rows.
        CsvScanner rows(text, shown);
        std::string why;
        while (rows.Next(record)) {
            if (static_cast<int32_t>(record.cells.size()) != value.cols)
                throw FileError(shown, record.line, "every row needs " + std::to_string(value.cols) + " values");
            for (const std::string& cell : record.cells)
                if (!ParseScalar(elementType, cell, why)) throw FileError(shown, record.line, why);
            ++value.rows;
        }
        // Widened before multiplying, as the product of two int32_t counts could overflow.
        const std::size_t count = static_cast<std::size_t>(value.rows) * static_cast<std::size_t>(value.cols);
        // A thousand one-digit numbers need 8000 bytes as doubles but about 2000 as text, so the
        // text stays. Two numbers of eleven characters take 24 bytes as text and 16 as doubles, so
        // the numbers are kept. StoreMatrix tells the two forms apart by which member is filled.
        if (count * sizeof(double) > text.size()) {
            value.text = std::move(text);
            return value;
        }
        value.elements.reserve(count);
        ForEachElement(MatrixValue{false, 0, 0, {}, std::move(text)}, shown, elementType,
                       [&value](double element) { value.elements.push_back(element); });
        return value;
    }

    Diagram& diagram_;
    InputSeries& series_;
    const fs::path& shown_;
    const fs::path& folder_;
    std::map<std::pair<fs::path, char>, int32_t> read_;
    std::size_t matrixBytes_ = 0;
};

}  // namespace

void ReadInputSeries(Diagram& diagram, const fs::path& file, const fs::path& shown, const fs::path& folder) {
    // Set before reading, because MatrixFile derives the folder of the matrix files from it.
    diagram.inputs.file = file;
    SeriesReader(diagram, shown, folder).Read(file);
}

SeriesCursor::SeriesCursor(const Diagram& diagram)
    : diagram_(diagram), scanner_(diagram.inputs.text, diagram.inputs.shown) {
    scanner_.Next(record_);  // the header
}

bool SeriesCursor::Next(InputRow& row) {
    if (!scanner_.Next(record_)) return false;
    const auto fail = [this](int line, const std::string& what) -> void {
        throw HostError(EscapedText(diagram_.inputs.shown.string()) + ":" + std::to_string(line) +
                        ": no longer what was checked: " + what);
    };
    ToRow(
        diagram_, record_, row,
        [this, &fail](const std::string& cell, char elementType, const VariableRef& /*column*/, int line) {
            // Only looks up what the checking pass recorded, so no file is opened during a run.
            // The key must be built exactly as in MatrixFile.
            const auto found = diagram_.inputs.matrixCells.find(MatrixCellKey(cell, elementType));
            if (found == diagram_.inputs.matrixCells.end()) fail(line, "a matrix file that was not read");
            return found->second;
        },
        fail);
    return true;
}

bool StoreMatrix(void* slot, const MatrixValue& value, char elementType) {
    Host& host = Host::Instance();
    // A matrix without data is cleared, unlike one with a shape but no elements, which is resized
    // below and keeps its row and column counts.
    if (value.noData) return host.ClearMatrix(slot);
    if (!host.ResizeMatrix(slot, value.rows, value.cols, false)) return false;
    auto* element = host.Matrix(slot).Elements();
    const std::size_t size = MatrixElementSize(elementType);
    // Numbers arrive as doubles whatever the type; a logical one is narrowed to a byte, and the
    // pointer moves on by the size of the slot's element type.
    const auto store = [&](double number) {
        if (elementType == 'L')
            StoreValue(element, static_cast<uint8_t>(number));
        else
            StoreValue(element, number);
        element += size;
    };
    // A shape without elements has neither text nor numbers, so it takes the second branch and
    // stores nothing.
    if (!value.text.empty() && value.elements.empty())
        ForEachElement(value, "a matrix file", elementType, store);
    else
        for (const double number : value.elements) store(number);
    return true;
}

// The targets must be in the order of the series' columns. Cells are written one after another, so
// when a matrix fails, the columns before it already hold their new values.
void ApplySeriesRow(const Diagram& diagram, const InputRow& row, const std::vector<unsigned char*>& targets) {
    for (std::size_t c = 0; c < row.values.size(); ++c) {
        const InputCell& cell = row.values[c];
        if (cell.matrix >= 0) {
            const VariableRef& column = diagram.inputs.columns[c];
            if (!StoreMatrix(targets[c], diagram.inputs.matrices[static_cast<std::size_t>(cell.matrix)],
                             diagram.Variable(column).type[1]))
                throw HostError("step " + std::to_string(row.step) + ": the host could not make the matrix of " +
                                column.text);
        } else if (cell.scalar.width > 0) {
            // Width 0 marks an empty cell, which leaves its variable untouched; otherwise exactly
            // the scalar's own bytes are copied.
            std::memcpy(targets[c], cell.scalar.bytes, static_cast<std::size_t>(cell.scalar.width));
        }
    }
}

}  // namespace blockhost
