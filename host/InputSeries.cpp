/*
 * Turns a series CSV into rows of typed cells held in the diagram, and writes such a row into the
 * variables of a run. The header record fixes the columns, and each later record is checked
 * against them. A matrix cell becomes an index into a list of parsed matrices, so applying a row
 * opens no file. Reading must therefore be complete before rows are applied, and the targets must
 * stand in column order.
 */
#include "host/InputSeries.h"

#include <charconv>
#include <cstring>
#include <map>

#include "abi/HostServices.h"
#include "framework/BlockVariables.h"
#include "host/CsvReader.h"
#include "host/Host.h"
#include "host/PathGuard.h"

namespace host {
namespace fs = std::filesystem;

namespace {

// Block and variable decide whether two references mean the same input; the text they were written
// as is not compared.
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
    // from_chars reads base ten and knows no 0x prefix, so in "# 0x3" it stops at the x: rows 0,
    // cols 3, accepted. "# 2x3" parses too but is refused, since neither count is zero.
    const auto rows = std::from_chars(rest.data(), end, value.rows);
    if (rows.ec != std::errc() || rows.ptr == end || *rows.ptr != 'x') return false;
    const auto cols = std::from_chars(rows.ptr + 1, end, value.cols);
    return cols.ec == std::errc() && cols.ptr == end && value.rows >= 0 && value.cols >= 0 &&
           (value.rows == 0 || value.cols == 0);
}

class SeriesReader {
public:
    SeriesReader(Diagram& diagram, const fs::path& shown, const fs::path& folder)
        : diagram_(diagram), series_(diagram.inputs), shown_(shown), folder_(folder) {}

    void Read(const fs::path& file) {
        bool header = true;
        for (const CsvRecord& record : SplitCsv(ReadFileText(file, shown_, MaxSeriesBytes), shown_)) {
            if (header) {
                header = false;
                ReadHeader(record);
            } else {
                ReadRow(record);
            }
        }
        // Still true only when the file gave no record at all; a header without rows is accepted.
        if (header) Fail(1, "the input series is empty: it needs a header step,BLOCK.VARIABLE,...");
    }

private:
    [[noreturn]] void Fail(int line, const std::string& what) const { throw DiagramError(shown_, line, what); }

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
            for (const VariableRef& other : series_.columns)
                if (other.block == ref->block && other.variable == ref->variable)
                    Fail(line, ref->text + " appears twice");
            series_.columns.push_back(*ref);
        }
    }

    void ReadRow(const CsvRecord& record) {
        const int line = record.line;
        const std::vector<std::string>& cells = record.cells;
        // The extra cell is the step: a header with two variables needs three cells in every row,
        // empty ones included.
        if (cells.size() != series_.columns.size() + 1)
            Fail(line, "expected " + std::to_string(series_.columns.size() + 1) + " values, found " +
                           std::to_string(cells.size()));
        InputRow row;
        const auto read = std::from_chars(cells[0].data(), cells[0].data() + cells[0].size(), row.step);
        // The end pointer must reach the end of the cell, or "3x" would pass as step 3.
        if (read.ec != std::errc() || read.ptr != cells[0].data() + cells[0].size() || row.step < 1 ||
            row.step > diagram_.steps)
            Fail(line,
                 "step " + ShownText(cells[0]) + " must be a whole number from 1 to " + std::to_string(diagram_.steps));
        // Steps may be skipped but not repeated: after step 5, step 9 is accepted and another 5 is
        // refused.
        if (!series_.rows.empty() && row.step <= series_.rows.back().step)
            Fail(line, "step " + std::to_string(row.step) + " does not follow step " +
                           std::to_string(series_.rows.back().step) + ": steps must increase");
        row.values.resize(series_.columns.size());
        for (std::size_t c = 0; c < series_.columns.size(); ++c) {
            const std::string& cell = cells[c + 1];
            if (cell.empty()) continue;
            const VariableRef& column = series_.columns[c];
            const VariableDescription& variable = diagram_.Variable(column);
            if (variable.IsMatrix()) {
                row.values[c].matrix = MatrixFile(cell, variable.type[1], column.text, line);
                continue;
            }
            std::string why;
            const auto value = ParseScalar(variable.type[0], cell, why);
            if (!value) Fail(line, column.text + ": " + why);
            row.values[c].scalar = *value;
        }
        // Reached only when each cell has parsed, so the series never holds half a row.
        series_.rows.push_back(std::move(row));
    }

    // The index of the matrix that a cell names, reading its file the first time.
    int32_t MatrixFile(const std::string& cell, char elementType, const std::string& what, int line) {
        // Cells are relative to the series, while ResolveInside starts from the diagram's folder.
        // With folder /d, series /d/in/s.csv and cell m.csv, beside is "in" and the path to
        // resolve is in/m.csv.
        const fs::path beside = series_.file.parent_path().lexically_relative(folder_);
        fs::path file;
        try {
            // System calls end a path at a NUL, so the file opened could differ from the name
            // written. Thrown as HostError, it gets its column and line in the handler below.
            if (cell.find('\0') != std::string::npos) throw HostError(ShownText(cell) + " holds a NUL byte");
            file = ResolveInside(folder_, (beside / cell).lexically_normal().string());
        } catch (const HostError& e) {
            Fail(line, what + ": matrix file " + e.what());
        }
        // The element type decides how cells are parsed, so one file used by columns of two
        // element types is read, counted and stored once for each.
        const auto key = std::make_pair(file, elementType);
        if (const auto known = read_.find(key); known != read_.end()) return known->second;
        const fs::path shown = (shown_.parent_path() / cell).lexically_normal();
        const std::string text = ReadFileText(file, shown, MaxSeriesBytes);
        // Many files could each stay under the limit and still exhaust memory together.
        matrixBytes_ += text.size();
        if (matrixBytes_ > MaxSeriesBytes)
            Fail(line, "the matrix files of the series hold more than " + std::to_string(MaxSeriesBytes >> 20) +
                           " MiB together");
        // Both lists grow together, so one index serves a matrix and its file. The file is
        // remembered only after it parsed.
        series_.matrices.push_back(ReadMatrix(text, shown, elementType));
        series_.matrixFiles.push_back(file);
        const auto index = static_cast<int32_t>(series_.matrices.size() - 1);
        read_.emplace(key, index);
        return index;
    }

    // Elements are kept row by row: the lines "1,2" and "3,4" give 2 rows, 2 cols and the elements
    // 1, 2, 3, 4.
    static MatrixValue ReadMatrix(std::string_view text, const fs::path& shown, char elementType) {
        const std::vector<CsvRecord> records = SplitCsv(text, shown);
        MatrixValue value;
        if (records.empty()) {
            value.noData = true;
            return value;
        }
        // A lone cell that is no empty shape falls through and is read as a matrix of one element.
        if (records.size() == 1 && records[0].cells.size() == 1 && ReadEmptyShape(records[0].cells[0], value))
            return value;
        value.cols = static_cast<int32_t>(records[0].cells.size());
        for (const CsvRecord& record : records) {
            if (static_cast<int32_t>(record.cells.size()) != value.cols)
                throw DiagramError(shown, record.line, "every row needs " + std::to_string(value.cols) + " values");
            for (const std::string& cell : record.cells) {
                std::string why;
                const auto element = ParseScalar(elementType, cell, why);
                if (!element) throw DiagramError(shown, record.line, why);
                // Elements are held as double whatever their type; a double holds each byte value
                // exactly, so StoreMatrix can convert it back without loss.
                value.elements.push_back(elementType == 'L' ? LoadValue<uint8_t>(element->bytes)
                                                            : LoadValue<double>(element->bytes));
            }
            ++value.rows;
        }
        return value;
    }

    Diagram& diagram_;
    // An alias of diagram_.inputs: rows and columns are appended to what is there, and an
    // exception leaves those already read.
    InputSeries& series_;
    const fs::path& shown_;
    const fs::path& folder_;
    std::map<std::pair<fs::path, char>, int32_t> read_;
    std::size_t matrixBytes_ = 0;
};

}  // namespace

void ReadInputSeries(Diagram& diagram, const fs::path& file, const fs::path& shown, const fs::path& folder) {
    // Must be set before Read, because MatrixFile takes the series' folder from it.
    diagram.inputs.file = file;
    SeriesReader(diagram, shown, folder).Read(file);
}

bool StoreMatrix(void* slot, const MatrixValue& value, char elementType) {
    Host& host = Host::Instance();
    if (value.noData) return host.ClearMatrix(slot);
    if (!host.ResizeMatrix(slot, value.rows, value.cols, false)) return false;
    auto* element = host.Matrix(slot).Elements();
    // The step between elements has to match what StoreValue writes below: one byte for 'L', a
    // double otherwise.
    const std::size_t size = MatrixElementSize(elementType);
    for (const double number : value.elements) {
        if (elementType == 'L')
            StoreValue(element, static_cast<uint8_t>(number));
        else
            StoreValue(element, number);
        element += size;
    }
    return true;
}

// Cells are written in column order, so when a matrix fails, the columns before it already have
// their new values. targets needs an entry for each cell of the row; the index is not checked.
void ApplySeriesRow(const Diagram& diagram, const InputRow& row, const std::vector<unsigned char*>& targets) {
    for (std::size_t c = 0; c < row.values.size(); ++c) {
        const InputCell& cell = row.values[c];
        if (cell.matrix >= 0) {
            const VariableRef& column = diagram.inputs.columns[c];
            if (!StoreMatrix(targets[c], diagram.inputs.matrices[static_cast<std::size_t>(cell.matrix)],
                             diagram.Variable(column).type[1]))
                throw HostError("step " + std::to_string(row.step) + ": the host could not make the matrix of " +
                                column.text);
        } else {
            // To keep its variable's value, an empty cell must arrive here with width 0, so that
            // nothing is copied.
            std::memcpy(targets[c], cell.scalar.bytes, static_cast<std::size_t>(cell.scalar.width));
        }
    }
}

}  // namespace host
