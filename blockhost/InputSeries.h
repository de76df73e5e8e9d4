// The input series of a diagram: a CSV beside it whose rows give input values before given steps,
// and how a row is applied to the variables of a run.
#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

#include "blockhost/CsvReader.h"
#include "blockhost/Diagram.h"

namespace blockhost {

// The largest series read, and the most that the matrix files of a series may hold together, so
// that a mistaken name cannot exhaust memory.
inline constexpr std::size_t MaxSeriesBytes = std::size_t{256} << 20;

// Reads the series `file` (already resolved inside `folder`, the diagram's real folder) into
// diagram.inputs, checking its columns against the diagram's blocks and links and every row. A
// scalar cell holds a number; a matrix cell names a CSV file, relative to the series' folder and
// inside `folder` (one row per line; an empty file is no data, "# ROWSxCOLS" a matrix without
// elements). An empty cell keeps the variable's value. Messages name the series as `shown`.
// Throws FileError. What it keeps costs about the size of the files (their text, or a matrix's
// numbers where they are smaller), and reading never holds more than twice that.
void ReadInputSeries(Diagram& diagram, const std::filesystem::path& file, const std::filesystem::path& shown,
                     const std::filesystem::path& folder);

// The rows of a diagram's series, in step order, read from its text as they are asked for.
class SeriesCursor {
public:
    // The diagram must outlive the cursor; one without a series has no rows.
    explicit SeriesCursor(const Diagram& diagram);
    // The next row into `row` (its room is reused); false after the last. Throws HostError should
    // the text no longer be what was checked.
    bool Next(InputRow& row);

private:
    const Diagram& diagram_;
    CsvScanner scanner_;
    CsvRecord record_;
};

// Sets a matrix slot of a block's variable area to `value`; false when the host has no memory.
bool StoreMatrix(void* slot, const MatrixValue& value, char elementType);

// Writes the row's non-empty cells into the variables at `targets` (one per column of the series).
// Throws HostError when the host cannot make a matrix.
void ApplySeriesRow(const Diagram& diagram, const InputRow& row, const std::vector<unsigned char*>& targets);

}  // namespace blockhost
