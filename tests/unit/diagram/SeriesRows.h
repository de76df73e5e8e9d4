// Every row of a diagram's input series, as a run reads them.
#pragma once

#include <vector>

#include "blockhost/InputSeries.h"

inline std::vector<blockhost::InputRow> SeriesRows(const blockhost::Diagram& diagram) {
    std::vector<blockhost::InputRow> rows;
    blockhost::SeriesCursor cursor(diagram);
    for (blockhost::InputRow row; cursor.Next(row);) rows.push_back(row);
    return rows;
}
