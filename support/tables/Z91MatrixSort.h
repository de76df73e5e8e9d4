// In-place sorts of a row-major matrix of doubles (element (r, c) at data[r * cols + c]): the rows
// by one column, or the columns by one row. Each first walks the keys and moves nothing when the
// order already holds, so a table that is rewritten every step is sorted only when new points
// arrived. The sort that follows is a selection sort that swaps whole lines; it is not stable.
//
// Each returns true when the matrix is in order afterwards or has too few lines to sort, false for
// a key index outside the matrix and, in the sorts that refuse them, for a key that is HugeDouble
// (or a NaN) met before the first key out of order.
#pragma once

#include <cstdint>

bool Z91_SortRowsByColumnAsc(double* data, int32_t rows, int32_t cols, int32_t col);
bool Z91_SortRowsByColumnDesc(double* data, int32_t rows, int32_t cols, int32_t col);
// Ascending when the flag is non-zero; no key is refused.
bool Z91_SortRowsByColumn(double* data, int32_t rows, int32_t cols, int32_t col, int32_t ascending);
bool Z91_SortColumnsByRow(double* data, int32_t rows, int32_t cols, int32_t row, int32_t ascending);
// Ascending, leaving the header line (column 0 or row 0) where it is.
bool Z91_SortColumnsByRowKeepFirst(double* data, int32_t rows, int32_t cols, int32_t row);
bool Z91_SortRowsByColumnKeepFirst(double* data, int32_t rows, int32_t cols, int32_t col);

namespace z91sort {

// The one sort behind all of the above.
struct LineSort {
    bool columns = false;  // false: rows move, keyed by a column; true: columns move, keyed by a row
    bool ascending = true;
    int32_t first = 0;           // lines before this one stay in place
    bool refuseMissing = false;  // a HugeDouble key met by the walk fails the sort
    bool walkFirst = true;       // false: sort without first checking the order
};

bool SortLines(double* data, int32_t rows, int32_t cols, int32_t key, const LineSort& how);

}  // namespace z91sort
