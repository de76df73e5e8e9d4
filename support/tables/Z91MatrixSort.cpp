/*
 * Sorts the rows or columns of a matrix in place by the values in one key line. One routine does
 * the work, and the named functions only choose its options. Unless told otherwise it checks the
 * order first; if that fails, a selection sort finds the line that belongs at each position and
 * swaps it in, with at most one line swap per position but a quadratic number of key comparisons.
 * False is returned only before anything has moved, so the matrix is then unchanged.
 */
#include "support/tables/Z91MatrixSort.h"

#include <cmath>
#include <cstddef>
#include <utility>

#include "framework/HugeDouble.h"

namespace z91sort {

namespace {

// The walk's order rule: a NaN breaks an ascending order and keeps a descending one.
bool FollowsInOrder(double previous, double key, bool ascending) {
    return ascending ? key >= previous : !(key > previous);
}

// The selection rule: ascending takes a strictly smaller key, and any pair with a NaN in it;
// descending takes a strictly larger key and never a NaN.
bool TakesPlaceOf(double key, double candidate, bool ascending) {
    if (ascending) return key < candidate || std::isnan(key) || std::isnan(candidate);
    return key > candidate;
}

}  // namespace

bool SortLines(double* data, int32_t rows, int32_t cols, int32_t key, const LineSort& how) {
    const int32_t lines = how.columns ? cols : rows;
    const int32_t keyRange = how.columns ? rows : cols;
    // Negative counts count as too few lines, so nothing below ever indexes with them.
    if (lines < how.first + 2) return true;
    // This comes after the line count test, so a matrix too small to sort gives true even with a
    // bad key or null data.
    if (key < 0 || key >= keyRange || data == nullptr) return false;

    const auto width = static_cast<std::size_t>(cols);
    const auto keyLine = static_cast<std::size_t>(key);
    auto keyOf = [&](int32_t line) -> double& {
        const auto at = static_cast<std::size_t>(line);
        // In a matrix four columns wide with key 1, row at is keyed by data[at * 4 + 1] and column
        // at by data[1 * 4 + at].
        return how.columns ? data[keyLine * width + at] : data[at * width + keyLine];
    };

    if (how.walkFirst) {
        bool inOrder = true;
        for (int32_t k = how.first; k < lines && inOrder; ++k) {
            const double value = keyOf(k);
            // This test precedes the order test, so a missing key that would itself break the
            // order is still refused. One that lies behind an earlier break is not reached and
            // takes part in the sort.
            if (how.refuseMissing && IsMissing(value)) return false;
            if (k > how.first && !FollowsInOrder(keyOf(k - 1), value, how.ascending)) inOrder = false;
        }
        if (inOrder) return true;
    }

    const auto crossCount = static_cast<std::size_t>(how.columns ? rows : cols);
    // Ascending keys 3, 1, 2: position 0 takes the 1, giving 1, 3, 2, and position 1 then takes
    // the 2.
    for (int32_t j = how.first; j < lines - 1; ++j) {
        int32_t candidate = j;
        for (int32_t k = j + 1; k < lines; ++k)
            if (TakesPlaceOf(keyOf(k), keyOf(candidate), how.ascending)) candidate = k;
        if (candidate == j) continue;
        const auto a = static_cast<std::size_t>(j);
        const auto b = static_cast<std::size_t>(candidate);
        // The swap covers the full line, header cell included, so a point stays with its values.
        for (std::size_t i = 0; i < crossCount; ++i) {
            if (how.columns)
                std::swap(data[i * width + a], data[i * width + b]);
            else
                std::swap(data[a * width + i], data[b * width + i]);
        }
    }
    return true;
}

}  // namespace z91sort

using z91sort::LineSort;
using z91sort::SortLines;

bool Z91_SortRowsByColumnAsc(double* data, int32_t rows, int32_t cols, int32_t col) {
    return SortLines(data, rows, cols, col, LineSort{.ascending = true, .refuseMissing = true});
}

bool Z91_SortRowsByColumnDesc(double* data, int32_t rows, int32_t cols, int32_t col) {
    return SortLines(data, rows, cols, col, LineSort{.ascending = false, .refuseMissing = true});
}

bool Z91_SortRowsByColumn(double* data, int32_t rows, int32_t cols, int32_t col, int32_t ascending) {
    return SortLines(data, rows, cols, col, LineSort{.ascending = ascending != 0});
}

bool Z91_SortColumnsByRow(double* data, int32_t rows, int32_t cols, int32_t row, int32_t ascending) {
    return SortLines(data, rows, cols, row, LineSort{.columns = true, .ascending = ascending != 0});
}

bool Z91_SortColumnsByRowKeepFirst(double* data, int32_t rows, int32_t cols, int32_t row) {
    return SortLines(data, rows, cols, row, LineSort{.columns = true, .first = 1, .refuseMissing = true});
}

bool Z91_SortRowsByColumnKeepFirst(double* data, int32_t rows, int32_t cols, int32_t col) {
    return SortLines(data, rows, cols, col, LineSort{.first = 1, .refuseMissing = true});
}
