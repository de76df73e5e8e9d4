// Every row of a diagram's input series, as a run reads them.
#pragma once

#include <vector>

#include "blockhost/InputSeries.h"

inline std::vector<host::InputRow> SeriesRows(const host::Diagram& diagram) {
    std::vector<host::InputRow> rows;
    host::SeriesCursor cursor(diagram);
    for (host::InputRow row; cursor.Next(row);) rows.push_back(row);
    return rows;
}
