// The line sorts as one table: which lines move, in which order, which keys are refused, and what
// a matrix with too few lines or a key outside it answers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "framework/HugeDouble.h"
#include "support/tables/Z91MatrixSort.h"

namespace {

using SortFunction = bool (*)(double*, int32_t, int32_t, int32_t);

// The flagged sorts take a fifth argument. These small wrappers fix it, so that flagged and
// unflagged sorts fit the same function pointer in the table.
bool RowsAscendingFlag(double* d, int32_t r, int32_t c, int32_t k) {
    return Z91_SortRowsByColumn(d, r, c, k, 1);
}
bool RowsDescendingFlag(double* d, int32_t r, int32_t c, int32_t k) {
    return Z91_SortRowsByColumn(d, r, c, k, 0);
}
bool ColumnsAscendingFlag(double* d, int32_t r, int32_t c, int32_t k) {
    return Z91_SortColumnsByRow(d, r, c, k, 1);
}
bool ColumnsAnyNonZeroFlag(double* d, int32_t r, int32_t c, int32_t k) {
    return Z91_SortColumnsByRow(d, r, c, k, 7);  // any non-zero flag is ascending
}
bool ColumnsDescending(double* d, int32_t r, int32_t c, int32_t k) {
    return Z91_SortColumnsByRow(d, r, c, k, 0);
}

// Equal as the sorts leave them: NaN where a NaN was expected, otherwise the very value.
bool SameCells(const std::vector<double>& actual, const std::vector<double>& expected) {
    // Must come first: the loop indexes both vectors by the length of the first.
    if (actual.size() != expected.size()) return false;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        // A NaN is unequal even to itself, so a plain comparison would fail where one is expected.
        // A NaN in place of an expected number still fails, because != is true for it.
        if (std::isnan(expected[i]) ? !std::isnan(actual[i]) : actual[i] != expected[i]) return false;
    }
    return true;
}

// Used just for failure messages; HugeDouble is printed as H so that it stands out among the
// ordinary values.
std::string Show(const std::vector<double>& cells) {
    std::string text;
    for (double v : cells) text += (v == HugeDouble ? std::string("H") : std::to_string(v)) + " ";
    return text;
}

// Unflagged sorts walk the key first and refuse a HugeDouble met before the order breaks. {1, H,
// 0} meets it and is refused; {2, 1, H} breaks at the 1, so H goes unnoticed and is sorted to the
// end. Flagged sorts do not refuse it.
TEST(MatrixSortTest, SortsAsTheTableSays) {
    const double H = HugeDouble;
    const double N = std::numeric_limits<double>::quiet_NaN();
    // The equal-key case shows how selection moves rows: from (2, 10), (2, 20), (1, 30) the
    // smallest key is swapped with the first row, giving (1, 30), (2, 20), (2, 10). The two rows
    // with key 2 have changed their order.
    struct Case {
        const char* what;
        SortFunction sort;
        // The key is a zero-based column when rows are sorted and a zero-based row when columns
        // are sorted. It is not looked at when there is just one line: key 5 on a 1x1 matrix still
        // answers true.
        int32_t rows, cols, key;
        // Cells are stored row by row. In the 2x3 case keyed on row 1, the keys are 30, 10, 20, so
        // the columns are taken in the order 1, 2, 0 and the top row 1, 2, 3 becomes 2, 3, 1.
        std::vector<double> cells;
        // True also covers matrices that needed no sorting; false means that the key was refused,
        // and the expected cells are then the ones put in.
        bool result;
        std::vector<double> expected;
    };
    // clang-format off
    const Case cases[] = {
        {"rows ascending", Z91_SortRowsByColumnAsc, 3, 1, 0, {3, 1, 2}, true, {1, 2, 3}},
        // Equal keys: the selection sort is not stable.
        {"equal keys swap", Z91_SortRowsByColumnAsc, 3, 2, 0, {2, 10, 2, 20, 1, 30}, true, {1, 30, 2, 20, 2, 10}},
        {"by the second column, whole rows move", Z91_SortRowsByColumnAsc, 3, 2, 1, {7, 3, 8, 1, 9, 2}, true, {8, 1, 9, 2, 7, 3}},
        {"rows descending", Z91_SortRowsByColumnDesc, 4, 1, 0, {1, 3, 2, 3}, true, {3, 3, 2, 1}},
        {"two rows", Z91_SortRowsByColumnAsc, 2, 1, 0, {2, 1}, true, {1, 2}},
        {"in order already", Z91_SortRowsByColumnAsc, 4, 1, 0, {1, 2, 2, 5}, true, {1, 2, 2, 5}},
        {"HugeDouble first is refused", Z91_SortRowsByColumnAsc, 3, 1, 0, {H, 2, 1}, false, {H, 2, 1}},
        {"HugeDouble before the first descent is refused", Z91_SortRowsByColumnAsc, 3, 1, 0, {1, H, 0}, false, {1, H, 0}},
        {"a NaN counts as HugeDouble", Z91_SortRowsByColumnAsc, 3, 1, 0, {1, N, 0}, false, {1, N, 0}},
        {"descending refuses HugeDouble too", Z91_SortRowsByColumnDesc, 3, 1, 0, {3, H, 1}, false, {3, H, 1}},
        {"equal keys keep the walk going", Z91_SortRowsByColumnAsc, 3, 1, 0, {1, 1, H}, false, {1, 1, H}},
        {"descending: the first of equal keys wins", Z91_SortRowsByColumnDesc, 4, 2, 0, {1, 10, 3, 20, 2, 30, 3, 40}, true, {3, 20, 3, 40, 2, 30, 1, 10}},
        {"HugeDouble after the first descent is sorted", Z91_SortRowsByColumnAsc, 3, 1, 0, {2, 1, H}, true, {1, 2, H}},
        {"flagged ascending sorts HugeDouble", RowsAscendingFlag, 2, 1, 0, {H, 1}, true, {1, H}},
        // A NaN breaks the ascending walk, and the selection then takes every pair with a NaN.
        {"flagged ascending with a NaN", RowsAscendingFlag, 3, 1, 0, {1, N, 0}, true, {0, 1, N}},
        // A NaN keeps the descending walk going: this column counts as in order.
        {"flagged descending passes a NaN", RowsDescendingFlag, 3, 1, 0, {1, N, 3}, true, {1, N, 3}},
        {"flagged descending never moves a NaN up", RowsDescendingFlag, 3, 1, 0, {1, 3, N}, true, {3, 1, N}},
        {"columns by a row, ascending", ColumnsAscendingFlag, 2, 3, 1, {1, 2, 3, 30, 10, 20}, true, {2, 3, 1, 10, 20, 30}},
        {"columns with any non-zero flag", ColumnsAnyNonZeroFlag, 1, 3, 0, {2, 3, 1}, true, {1, 2, 3}},
        {"columns descending", ColumnsDescending, 2, 3, 0, {1, 3, 2, 10, 30, 20}, true, {3, 2, 1, 30, 20, 10}},
        {"keep-first rows leave the header row", Z91_SortRowsByColumnKeepFirst, 4, 2, 0, {H, 0, 3, 30, 1, 10, 2, 20}, true, {H, 0, 1, 10, 2, 20, 3, 30}},
        {"keep-first on two rows moves nothing", Z91_SortRowsByColumnKeepFirst, 2, 1, 0, {5, 1}, true, {5, 1}},
        {"keep-first refuses HugeDouble below the header", Z91_SortRowsByColumnKeepFirst, 3, 1, 0, {0, 1, H}, false, {0, 1, H}},
        {"keep-first columns leave the header column", Z91_SortColumnsByRowKeepFirst, 2, 4, 0, {H, 3, 1, 2, 0, 30, 10, 20}, true, {H, 1, 2, 3, 0, 10, 20, 30}},
        {"keep-first on two columns moves nothing", Z91_SortColumnsByRowKeepFirst, 1, 2, 0, {5, 1}, true, {5, 1}},
        {"one row is in order", Z91_SortRowsByColumnAsc, 1, 1, 5, {9}, true, {9}},
        {"negative counts are too few lines", Z91_SortRowsByColumnAsc, -3, 1, 0, {9}, true, {9}},
        {"key column outside", Z91_SortRowsByColumnAsc, 3, 1, 1, {3, 1, 2}, false, {3, 1, 2}},
        {"negative key column", Z91_SortRowsByColumnAsc, 3, 1, -1, {3, 1, 2}, false, {3, 1, 2}},
        {"no columns to key on", RowsAscendingFlag, 3, 0, 0, {}, false, {}},
        {"key row outside", ColumnsAscendingFlag, 1, 3, 1, {3, 1, 2}, false, {3, 1, 2}},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The sorts work in place and the table is const, so each case sorts its own copy.
        std::vector<double> cells = c.cells;
        EXPECT_EQ(c.sort(cells.data(), c.rows, c.cols, c.key), c.result) << c.what;
        // Checked after a refusal too: a sort that answers false must not have moved any line
        // before finding the bad key.
        EXPECT_TRUE(SameCells(cells, c.expected)) << c.what << ": " << Show(cells);
    }
}

// The number of lines is judged before the pointer. Three rows need data, so null is refused; a
// single row is in order whatever the pointer is.
TEST(MatrixSortTest, NullDataIsRefusedUnlessThereIsNothingToSort) {
    EXPECT_FALSE(Z91_SortRowsByColumnAsc(nullptr, 3, 1, 0));
    EXPECT_TRUE(Z91_SortRowsByColumnAsc(nullptr, 1, 1, 0));
}

}  // namespace
