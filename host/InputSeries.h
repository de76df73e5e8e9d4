// The input series of a diagram: a CSV beside it whose rows give input values before given steps,
// and how a row is applied to the variables of a run.
#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

#include "host/Diagram.h"

namespace host {

// The largest series read, and the most that the matrix files of a series may hold together, so
// that a mistaken name cannot exhaust memory.
inline constexpr std::size_t MaxSeriesBytes = std::size_t{256} << 20;

// Reads the series `file` (already resolved inside `folder`, the diagram's real folder) into
// diagram.inputs, checking its columns against the diagram's blocks and links. A scalar cell holds
// a number; a matrix cell names a CSV file, relative to the series' folder and inside `folder`
// (one row per line; an empty file is no data, "# ROWSxCOLS" a matrix without elements). An empty
// cell keeps the variable's value. Messages name the series as `shown`. Throws DiagramError.
void ReadInputSeries(Diagram& diagram, const std::filesystem::path& file, const std::filesystem::path& shown,
                     const std::filesystem::path& folder);

// Sets a matrix slot of a block's variable area to `value`; false when the host has no memory.
bool StoreMatrix(void* slot, const MatrixValue& value, char elementType);

// Writes the row's non-empty cells into the variables at `targets` (one per column of the series).
// Throws HostError when the host cannot make a matrix.
void ApplySeriesRow(const Diagram& diagram, const InputRow& row, const std::vector<unsigned char*>& targets);

}  // namespace host
