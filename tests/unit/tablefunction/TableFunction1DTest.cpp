// Binding a host matrix as a table, and one-argument look-ups: a table of three points by columns
// and the same table by rows, the caches, missing values, axes sorted on first use.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "framework/HugeDouble.h"
#include "support/tables/Z91TableFunction.h"
#include "tests/unit/tablefunction/TableFixture.h"

namespace {

const double NaN = std::nan("");

using TableBindTest = TableFixture;

// With no kind in the flags the first element decides: a missing value there (HugeDouble or NaN)
// means two arguments, a number means one. A kind in the flags wins over the corner, but not over
// a matrix without elements.
TEST_F(TableBindTest, ClassifiesByTheCornerUnlessTheFlagsForceAKind) {
    const double H = HugeDouble;
    const struct {
        const char* why;
        int32_t rows, cols;  // rows < 0: no data
        std::vector<double> elements;
        int32_t flags;
        // A forced kind is stored as given, even 5, which is neither of the two table kinds.
        int32_t kind;
    } cases[] = {
        {"no data", -1, 0, {}, 0, Z91_TableUnusable},
        {"no rows", 0, 3, {}, 0, Z91_TableUnusable},
        {"no columns", 3, 0, {}, 0, Z91_TableUnusable},
        {"no data, even when forced", -1, 0, {}, 1, Z91_TableUnusable},
        {"plain corner", 2, 2, {1, 2, 3, 4}, 0, Z91_TableOneArgument},
        {"HugeDouble corner", 2, 2, {H, 2, 3, 4}, 0, Z91_TableTwoArguments},
        {"NaN corner", 2, 2, {NaN, 2, 3, 4}, 0, Z91_TableTwoArguments},
        {"forced one-argument", 2, 2, {H, 2, 3, 4}, 1, Z91_TableOneArgument},
        {"forced two-argument", 2, 2, {1, 2, 3, 4}, 2, Z91_TableTwoArguments},
        {"forced other kind", 2, 2, {1, 2, 3, 4}, 5, 5},
    };
    for (const auto& c : cases) {
        // A matrix without data is a different state from one sized to zero rows or columns, so it
        // needs its own preparation.
        if (c.rows < 0) {
            ClearTable();
        } else {
            SetTable(c.rows, c.cols, c.elements);
        }
        Z91_TableFunction table = Bound(c.flags);
        EXPECT_EQ(table.kind, c.kind) << c.why;
        // A new binding starts with nothing cached: no interval code, and line numbers of -1 that
        // match no real line.
        EXPECT_EQ(table.xCode, 0) << c.why;
        EXPECT_EQ(table.axisLineCached, -1) << c.why;
        EXPECT_EQ(table.valueLineCached, -1) << c.why;
        if (c.kind == Z91_TableUnusable) {
            // The value 1.5 is a marker: a look-up in an unusable table must return false and
            // leave the output as it was.
            double out = 1.5;
            EXPECT_FALSE(table.Lookup1D(0.0, &out, 0, 0)) << c.why;
            EXPECT_FALSE(table.Lookup2D(0.0, -1, 0.0, -1, &out)) << c.why;
            EXPECT_EQ(out, 1.5) << c.why;
        }
    }
}

// The examination flag is stored the other way round: axesChecked is 1 when no examination is due,
// and asking for one sets it to 0 so that the first look-up carries it out.
TEST_F(TableBindTest, FlagsSetTheLayoutAndTheAxisExamination) {
    SetTable(2, 2, {1, 2, 3, 4});
    const struct {
        int32_t flags;
        int32_t byRows, axesChecked, transposed;
    } cases[] = {
        {0, 0, 1, 0},
        {Z91_TableByRows, 1, 1, 0},
        {Z91_TableCheckAxes, 0, 0, 0},
        {Z91_TableTransposed, 0, 1, 1},
        {Z91_TableByRows | Z91_TableCheckAxes | Z91_TableTransposed, 1, 0, 1},
    };
    for (const auto& c : cases) {
        Z91_TableFunction table = Bound(c.flags);
        EXPECT_EQ(table.byRows, c.byRows) << c.flags;
        EXPECT_EQ(table.axesChecked, c.axesChecked) << c.flags;
        EXPECT_EQ(table.transposed, c.transposed) << c.flags;
    }
}

// A logical matrix has one-byte elements: read as doubles, a look-up would run past its block.
// Binding it again forgets the table bound before.
TEST_F(TableBindTest, ALogicalMatrixIsNoTable) {
    ASSERT_EQ(kivResizeVarArray(logical_.valueAddress, 3, 3, 0, nullptr), 1);
    SetTable(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    // Starts from a usable binding, so that a kind left over from it would show after the next
    // Bind.
    Z91_TableFunction table = Bound(0);
    ASSERT_EQ(table.kind, Z91_TableOneArgument);
    // Forcing the one-argument kind does not help: the element type is tested regardless of the
    // flags.
    table.Bind(&logical_, Z91_TableOneArgument);
    EXPECT_EQ(table.kind, Z91_TableUnusable);
    double out = 1.5;
    EXPECT_FALSE(table.Lookup1D(0.5, &out, 0, 1));
    EXPECT_EQ(out, 1.5);

    // Binding null is allowed and gives an unusable table, not a failure.
    table.Bind(nullptr, 0);
    EXPECT_EQ(table.kind, Z91_TableUnusable);
    EXPECT_FALSE(table.Lookup1D(0.5, &out, 0, 1));
}

// Axis 1, 2, 4; value line 1: 10, 30, 20; value line 2: -1, 1, 5 (2x - 3 throughout).
class Lookup1DTest : public TableFixture {
protected:
    void SetThreePoints(bool byRows) {
        if (byRows) {
            SetTable(3, 3, {1, 2, 4, 10, 30, 20, -1, 1, 5});
        } else {
            SetTable(3, 3, {1, 10, -1, 2, 30, 1, 4, 20, 5});
        }
    }
    static int32_t Flags(bool byRows) { return byRows ? Z91_TableByRows : 0; }
};

TEST_F(Lookup1DTest, InterpolatesBetweenAndExtrapolatesBeyondTheKnots) {
    // The first segment rises by 20 per unit and the second falls by 5. So x = 0 gives 10 - 20 =
    // -10, x = 3 gives 30 - 5 = 25, and x = 6 gives 20 - 10 = 10. The order matters for the
    // running binding: the last case jumps from above the axis to below it, where a reused upper
    // segment would give a wrong value.
    const struct {
        const char* why;
        double x;
        double expected;
    } cases[] = {
        {"below: line through the first two", 0, -10},
        {"at the first knot", 1, 10},
        {"between", 1.5, 20},
        {"at an inner knot", 2, 30},
        {"between, descending", 3, 25},
        {"at the last knot", 4, 20},
        {"above: line through the last two", 6, 10},
        {"back below, after the cache said above", -1, -30},
    };
    for (const bool byRows : {false, true}) {
        SetThreePoints(byRows);
        // Each case once on a fresh binding, and all in a row on one binding (through its caches).
        Z91_TableFunction running = Bound(Flags(byRows));
        for (const auto& c : cases) {
            Z91_TableFunction fresh = Bound(Flags(byRows));
            double out = 0;
            ASSERT_TRUE(fresh.Lookup1D(c.x, &out, 0, 1)) << c.why;
            EXPECT_EQ(out, c.expected) << c.why << (byRows ? " by rows" : " by columns");
            double again = 0;
            ASSERT_TRUE(running.Lookup1D(c.x, &again, 0, 1)) << c.why;
            EXPECT_EQ(again, c.expected) << c.why << (byRows ? " by rows, cached" : " by columns, cached");
            EXPECT_EQ(fresh.Value(c.x, 123.0), c.expected) << c.why;
        }
    }
}

TEST_F(Lookup1DTest, LinesOutsideTheTableFailWithoutWritingAndMissingArgumentsGiveNoValue) {
    for (const bool byRows : {false, true}) {
        SetThreePoints(byRows);
        Z91_TableFunction table = Bound(Flags(byRows));
        // Valid lines here are 0 to 2. The pair of extreme integers checks that the range test
        // holds for numbers whose product with a row length would overflow.
        const int32_t lines[][2] = {{-1, 1}, {3, 1}, {0, -1}, {0, 3}, {INT32_MIN, INT32_MAX}};
        for (const auto& line : lines) {
            double out = 1.5;
            EXPECT_FALSE(table.Lookup1D(2.0, &out, line[0], line[1])) << line[0] << "," << line[1];
            EXPECT_EQ(out, 1.5);
        }
        // A missing x is not a failure: Lookup1D returns true and writes HugeDouble, which Value
        // turns into the default value. False is kept for look-ups that cannot be carried out.
        for (const double x : {HugeDouble, NaN}) {
            double out = 0;
            EXPECT_TRUE(table.Lookup1D(x, &out, 0, 1));
            EXPECT_EQ(out, HugeDouble);
            EXPECT_EQ(table.Value(x, 0), DefaultValue);
            out = 0;
            EXPECT_TRUE(table.Lookup1D(x, &out, 3, 1)) << "a missing x is answered before the lines are checked";
            EXPECT_EQ(out, HugeDouble);
        }
    }
}

TEST_F(Lookup1DTest, EvaluateSelectsTheValueLineByItsSecondArgument) {
    SetThreePoints(false);
    Z91_TableFunction table = Bound(0);
    const struct {
        double b;
        double expected;  // at x = 3
    } cases[] = {
        {1.0, 25},
        {2.9, 3},             // line 2: 2x - 3
        {-0.5, 3},            // line 0, the axis itself
        {3.0, DefaultValue},  // no line 3
        {-1.0, DefaultValue},
        {1e10, DefaultValue},  // beyond any line number; converting it would be undefined
        {-1e300, DefaultValue},
        {NaN, DefaultValue},
    };
    for (const auto& c : cases) EXPECT_EQ(table.Evaluate(3.0, c.b), c.expected) << c.b;
    EXPECT_EQ(table.ValueAt(3.0, 0, 2), 3);
    EXPECT_EQ(table.ValueOnYLine(3.0, 7), 25) << "one argument: the line is not used";
    // Fixing an x line needs a second axis, so a one-argument table answers the default value.
    EXPECT_EQ(table.ValueOnXLine(1, 3.0), DefaultValue);
}

TEST_F(Lookup1DTest, AnyOtherForcedKindAnswersTheDefaultValue) {
    SetThreePoints(false);
    // The matrix holds good data and valid lines, so the kind alone is what makes each query
    // answer the default value.
    Z91_TableFunction table = Bound(5);
    EXPECT_EQ(table.Value(1.5, 0), DefaultValue);
    EXPECT_EQ(table.ValueAt(1.5, 0, 1), DefaultValue);
    EXPECT_EQ(table.Evaluate(1.5, 1), DefaultValue);
    EXPECT_EQ(table.ValueOnYLine(1.5, 1), DefaultValue);
}

// Inside the cached interval the line of the first look-up is used as it was; the table is read
// again only outside it, on other lines, or after a new binding.
TEST_F(Lookup1DTest, TheCachedLineOutlivesAChangeOfTheTable) {
    SetThreePoints(false);
    Z91_TableFunction table = Bound(0);
    double out = 0;
    ASSERT_TRUE(table.Lookup1D(1.5, &out, 0, 1));
    ASSERT_EQ(out, 20);
    // Writes straight into the host's storage; the bound table gets no notice of it, which is what
    // lets the cache go stale.
    Cell(1, 1) = 50;  // the point (2, 30) becomes (2, 50)
    ASSERT_TRUE(table.Lookup1D(1.75, &out, 0, 1));
    EXPECT_EQ(out, 25) << "cached segment through (1, 10) and (2, 30)";
    // Leaving the interval from 1 to 2 forces a search that reads the changed point: 50 - 15 * 0.5
    // = 42.5. It also replaces the cached segment, so the return to 1.75 below has to search
    // again.
    ASSERT_TRUE(table.Lookup1D(2.5, &out, 0, 1));
    EXPECT_EQ(out, 42.5) << "new interval: (2, 50) to (4, 20)";
    ASSERT_TRUE(table.Lookup1D(1.75, &out, 0, 1));
    EXPECT_EQ(out, 40) << "searched again: (1, 10) to (2, 50)";

    Cell(0, 1) = 30;  // (1, 10) becomes (1, 30)
    ASSERT_TRUE(table.Lookup1D(1.5, &out, 0, 1));
    EXPECT_EQ(out, 30) << "still the cached interval: (1, 10) to (2, 50)";
    ASSERT_TRUE(table.Lookup1D(1.5, &out, 0, 2));
    EXPECT_EQ(out, 0) << "another value line is searched";
    table = Bound(0);
    // Now both changed points are read: halfway from (1, 30) to (2, 50) is 40.
    ASSERT_TRUE(table.Lookup1D(1.5, &out, 0, 1));
    EXPECT_EQ(out, 40);
}

// The cached interval is open: a look-up on either of its knots searches the table again.
TEST_F(Lookup1DTest, AKnotOfTheCachedIntervalIsLookedUpAfresh) {
    SetThreePoints(false);
    Z91_TableFunction table = Bound(0);
    double out = 0;
    ASSERT_TRUE(table.Lookup1D(1.5, &out, 0, 1));
    ASSERT_EQ(out, 20);
    // Both ends of the cached segment change, so the old line would still give 10 at x = 1 where
    // the table now says 0.
    Cell(0, 1) = 0;   // (1, 10) becomes (1, 0)
    Cell(1, 1) = 50;  // (2, 30) becomes (2, 50)
    ASSERT_TRUE(table.Lookup1D(1.0, &out, 0, 1));
    EXPECT_EQ(out, 0) << "the lower knot";
    // The look-up on the knot has replaced the segment as well: halfway from (1, 0) to (2, 50) is
    // 25, not the former 20.
    ASSERT_TRUE(table.Lookup1D(1.5, &out, 0, 1));
    ASSERT_EQ(out, 25);
    Cell(1, 1) = 60;
    // An inner knot belongs to the interval that starts at it, so this reads the segment from 2 to
    // 4 and returns the new value at 2.
    ASSERT_TRUE(table.Lookup1D(2.0, &out, 0, 1));
    EXPECT_EQ(out, 60) << "the upper knot";
}

TEST_F(Lookup1DTest, MissingValuesGiveNoValueOnlyWhereTheyAreUsed) {
    const double H = HugeDouble;
    // Only the two points of the chosen segment need values, while an axis value matters when the
    // search reads it. A single point answers its value for any x that is present. Where no slope
    // can be formed the upper point's value is returned: for equal neighbours, and for the last
    // case, whose slope of 2e10 / 1e-300 exceeds the range of a double.
    const struct {
        const char* why;
        std::vector<double> axis, values;
        double x;
        double expected;  // H: no value
    } cases[] = {
        {"value missing: segment before it", {0, 1, 2, 3}, {0, 10, H, 30}, 0.5, 5},
        {"value missing: segment ending at it", {0, 1, 2, 3}, {0, 10, H, 30}, 1.5, H},
        {"value missing: segment starting at it", {0, 1, 2, 3}, {0, 10, H, 30}, 2.5, H},
        {"value missing: extrapolation away from it", {0, 1, 2, 3}, {0, 10, H, 30}, -1, -10},
        {"NaN value counts as missing", {0, 1, 2}, {0, NaN, 20}, 0.5, H},
        {"axis missing at the end, not the first value", {0, 1, 2, H}, {0, 10, 20, 30}, 0.5, H},
        {"axis missing at the start", {H, 1, 2, 3}, {0, 10, 20, 30}, 2.5, H},
        {"axis missing where the search looks", {0, 1, 2, H, 4}, {0, 10, 20, 30, 40}, 2.5, H},
        {"axis missing where the search does not look", {0, 1, 2, H, 4}, {0, 10, 20, 30, 40}, 0.5, 5},
        {"axis NaN inside", {0, NaN, 2}, {0, 10, 20}, 0.5, H},
        {"one point, far below", {5}, {7}, -100, 7},
        {"one point, on it", {5}, {7}, 5, 7},
        {"one point, far above", {5}, {7}, 1e6, 7},
        {"one point without an x", {H}, {7}, 5, H},
        {"equal neighbours: the upper one's value", {1, 2, 2}, {10, 20, 40}, 2, 40},
        {"equal neighbours, beyond them", {1, 2, 2}, {10, 20, 40}, 3, 40},
        {"equal neighbours inside the axis", {1, 2, 2, 3}, {10, 20, 40, 50}, 2, 40},
        {"before equal neighbours", {1, 2, 2, 3}, {10, 20, 40, 50}, 1.5, 15},
        {"too steep to compute: flat at the upper value", {0, 1e-300}, {-1e10, 1e10}, 5e-301, 1e10},
    };
    for (const auto& c : cases) {
        const auto n = static_cast<int32_t>(c.axis.size());
        std::vector<double> columns;
        // Row i of the two-column table becomes the point (axis, value), so column 0 is the axis
        // and column 1 the value line.
        for (int32_t i = 0; i < n; ++i) {
            columns.push_back(c.axis[i]);
            columns.push_back(c.values[i]);
        }
        SetTable(n, 2, columns);
        // The kind is forced because some cases have HugeDouble in the corner, which would
        // otherwise make the table a two-argument one.
        Z91_TableFunction table = Bound(Z91_TableOneArgument);
        double out = 0;
        // A missing result still counts as a completed look-up: the return is true and only the
        // output says that there is no value.
        ASSERT_TRUE(table.Lookup1D(c.x, &out, 0, 1)) << c.why;
        EXPECT_EQ(out, c.expected) << c.why;
        EXPECT_EQ(table.Value(c.x, 0), c.expected == H ? DefaultValue : c.expected) << c.why;
        if (c.expected == H) {
            // Had an interval been kept here, a later look-up inside it could be answered from a
            // segment without usable values.
            EXPECT_EQ(table.xCode, 0) << c.why << ": nothing stays cached";
        }
    }
}

// The sort moves whole points, each value with its axis entry: (4, 20), (1, 10), (2, 30) become
// (1, 10), (2, 30), (4, 20). By rows it is the columns that move. The order is changed in the host
// matrix itself, not in a copy.
TEST_F(Lookup1DTest, AnUnsortedAxisIsSortedInTheHostOnTheFirstLookup) {
    for (const bool byRows : {false, true}) {
        const std::vector<double> unsorted = {4, 20, 1, 10, 2, 30};
        const std::vector<double> sorted = {1, 10, 2, 30, 4, 20};
        if (byRows) {
            SetTable(2, 3, {4, 1, 2, 20, 10, 30});
        } else {
            SetTable(3, 2, unsorted);
        }
        Z91_TableFunction unchecked = Bound(Flags(byRows));
        double out = 0;
        // Only the success of this look-up is checked, not its answer, since a bisection over an
        // unsorted axis has no dependable result.
        ASSERT_TRUE(unchecked.Lookup1D(1.5, &out, 0, 1));
        EXPECT_EQ(Contents(), (byRows ? std::vector<double>{4, 1, 2, 20, 10, 30} : unsorted))
            << "without the flag the table is taken as sorted";

        Z91_TableFunction table = Bound(Flags(byRows) | Z91_TableCheckAxes);
        ASSERT_TRUE(table.Lookup1D(1.5, &out, 0, 1));
        EXPECT_EQ(out, 20);
        // The examination is marked as done, so later look-ups on this binding skip it.
        EXPECT_EQ(table.axesChecked, 1);
        EXPECT_EQ(Contents(), (byRows ? std::vector<double>{1, 2, 4, 10, 30, 20} : sorted));
        ASSERT_TRUE(table.Lookup1D(3, &out, 0, 1));
        EXPECT_EQ(out, 25);
    }
}

TEST_F(Lookup1DTest, AFailedExaminationIsRepeatedAtTheNextLookup) {
    // The axis is 2, HugeDouble, 1. The missing entry makes the examination fail, and the matrix
    // must keep its order.
    const std::vector<double> elements = {2, 20, HugeDouble, 30, 1, 10};
    SetTable(3, 2, elements);
    Z91_TableFunction table = Bound(Z91_TableCheckAxes);
    double out = 0;
    EXPECT_FALSE(table.Lookup1D(1.5, &out, 0, 1));
    // Unlike a line outside the table, a failed examination returns false and also writes
    // HugeDouble.
    EXPECT_EQ(out, HugeDouble);
    // Staying at 0 is what makes the next look-up examine again, so a table repaired in the
    // meantime becomes usable without a new binding.
    EXPECT_EQ(table.axesChecked, 0);
    EXPECT_EQ(table.Value(1.5, 0), DefaultValue);
    EXPECT_EQ(Contents(), elements);

    // Filling the gap makes the axis 2, 4, 1. The next look-up sorts it and interpolates between
    // (1, 10) and (2, 20), giving 15.
    Cell(1, 0) = 4;
    ASSERT_TRUE(table.Lookup1D(1.5, &out, 0, 1));
    EXPECT_EQ(out, 15);
    EXPECT_EQ(Contents(), (std::vector<double>{1, 10, 2, 20, 4, 30}));
}

// The sort moves whole lines and leaves a skipped position where it is, unread.
TEST_F(Lookup1DTest, SortingSkipsAPositionAndRefusesLinesOutsideTheTable) {
    // No matrix is bound: the sorting methods work on the layout, size and elements passed to
    // them, and of the table's own state this test looks only at axesChecked.
    Z91_TableFunction table{};
    std::vector<double> column = {5, 50, NaN, -1, 1, 10, 3, 30};  // 4 rows, 2 columns
    // Column 0 is the axis and row 1 is skipped. The rows (5, 50), (1, 10), (3, 30) are ordered
    // among positions 0, 2 and 3, and row 1 keeps its NaN and its -1.
    EXPECT_TRUE(table.SortAxisLineSkipping(0, 4, 2, column.data(), 0, 1));
    EXPECT_EQ(column[0], 1);
    EXPECT_EQ(column[1], 10);
    // NaN is unequal to itself, so this position needs its own test and is left out of the vector
    // comparison.
    EXPECT_TRUE(std::isnan(column[2]));
    EXPECT_EQ(column[3], -1);
    EXPECT_EQ((std::vector<double>(column.begin() + 4, column.end())), (std::vector<double>{3, 30, 5, 50}));

    // Past the first descent a NaN is no refusal: the selection takes it wherever it is compared.
    std::vector<double> withNaN = {2, 1, NaN};  // 3 rows, 1 column
    EXPECT_TRUE(table.SortAxisLine(0, 3, 1, withNaN.data(), 0));
    EXPECT_TRUE(std::isnan(withNaN[0]));
    EXPECT_EQ((std::vector<double>(withNaN.begin() + 1, withNaN.end())), (std::vector<double>{1, 2}));

    double elements[4] = {2, 1, 4, 3};
    // The last case asks for nearly 2^62 elements, about 2^65 bytes, which is more than a 64-bit
    // size can express, so it must be refused before any element is touched.
    const struct {
        const char* why;
        int32_t byRows, rows, cols;
        double* elements;
        int32_t line;
    } refused[] = {
        {"negative line", 0, 2, 2, elements, -1},
        {"column beyond the table", 0, 2, 2, elements, 2},
        {"row beyond the table", 1, 2, 2, elements, 2},
        {"no rows", 0, 0, 2, elements, 0},
        {"negative columns", 1, 2, -2, elements, 0},
        {"no elements", 0, 2, 2, nullptr, 0},
        {"more elements than memory holds", 0, INT32_MAX, INT32_MAX, elements, 0},
    };
    for (const auto& c : refused) {
        // Reset for each case, because a refusal over the line, the size or the elements sets it
        // to 1. Such a table is not examined again, in contrast to one refused for a missing axis
        // value, which stays at 0.
        table.axesChecked = 0;
        EXPECT_FALSE(table.SortAxisLine(c.byRows, c.rows, c.cols, c.elements, c.line)) << c.why;
        EXPECT_EQ(table.axesChecked, 1) << c.why;
    }
    // The elements are shared by the refused cases, so this one comparison shows that none of them
    // moved anything.
    EXPECT_EQ((std::vector<double>(elements, elements + 4)), (std::vector<double>{2, 1, 4, 3}));
}

}  // namespace
