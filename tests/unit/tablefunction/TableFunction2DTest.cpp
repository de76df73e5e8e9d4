// Two-argument look-ups on a table that samples 10xy: bilinear interpolation reproduces it
// exactly, so every look-up that fixes no line must return exactly 10xy, inside the knots and
// beyond them, with x down column 0 or (transposed) along row 0.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "framework/HugeDouble.h"
#include "support/tables/Z91TableFunction.h"
#include "tests/unit/tablefunction/TableFixture.h"

namespace {

const double NaN = std::nan("");

double TenXY(double x, double y) {
    return 10.0 * x * y;
}

class Lookup2DTest : public TableFixture {
protected:
    // The header values in the order they are written into the table.
    void SetTenXY(bool transposed, const std::vector<double>& xs, const std::vector<double>& ys) {
        const auto xCount = static_cast<int32_t>(xs.size()) + 1;
        const auto yCount = static_cast<int32_t>(ys.size()) + 1;
        const int32_t rows = transposed ? yCount : xCount;
        const int32_t cols = transposed ? xCount : yCount;
        std::vector<double> elements(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
        // Both layouts are filled through this one mapping of (x line, y line) to a row-major
        // index. With 5 x lines and 4 y lines, headers included, at(2, 3) is element 2 * 4 + 3 =
        // 11; transposed, where cols is 5, it is element 3 * 5 + 2 = 17.
        auto at = [&](int32_t xLine, int32_t yLine) -> double& {
            return transposed ? elements[yLine * cols + xLine] : elements[xLine * cols + yLine];
        };
        at(0, 0) = HugeDouble;
        for (int32_t i = 1; i < xCount; ++i) at(i, 0) = xs[i - 1];
        for (int32_t j = 1; j < yCount; ++j) at(0, j) = ys[j - 1];
        for (int32_t i = 1; i < xCount; ++i)
            for (int32_t j = 1; j < yCount; ++j) at(i, j) = TenXY(xs[i - 1], ys[j - 1]);
        SetTable(rows, cols, elements);
    }
    static int32_t Flags(bool transposed) { return transposed ? Z91_TableTransposed : 0; }

    // The gaps between neighbouring knots are uneven but all powers of two, and the probes are
    // short binary fractions, so slopes and products carry no rounding and the tests can use
    // EXPECT_EQ instead of a tolerance.
    const std::vector<double> xs_ = {0, 1, 2, 4};
    const std::vector<double> ys_ = {0.5, 1, 2, 3};
    // Below, at and between the knots, and beyond them.
    const std::vector<double> xProbes_ = {-1, 0, 0.5, 1, 1.5, 3, 4, 6};
    const std::vector<double> yProbes_ = {-0.5, 0.5, 0.75, 1, 2, 2.5, 3, 5};
};

TEST_F(Lookup2DTest, EveryUnfixedLookupReturnsTenXY) {
    for (const bool transposed : {false, true}) {
        SetTenXY(transposed, xs_, ys_);
        Z91_TableFunction table = Bound(Flags(transposed));
        ASSERT_EQ(table.kind, Z91_TableTwoArguments);
        // Row by row, then column by column, so that the caches of both searches are hit and left.
        for (const double x : xProbes_)
            for (const double y : yProbes_)
                EXPECT_EQ(table.Value(x, y), TenXY(x, y)) << x << "," << y << (transposed ? " transposed" : "");
        for (const double y : yProbes_)
            for (const double x : xProbes_) {
                double out = 0;
                // A line number of 0 and a negative one must both mean that no line is fixed, so
                // this has to agree with Value at the same point.
                ASSERT_TRUE(table.Lookup2D(x, 0, y, -3, &out));
                EXPECT_EQ(out, TenXY(x, y)) << x << "," << y << (transposed ? " transposed" : "");
            }
    }
}

TEST_F(Lookup2DTest, FixedLinesTakeTheirCoordinateFromTheTable) {
    const double H = HugeDouble;
    const struct {
        const char* why;
        double x;
        int32_t xLine;
        double y;
        int32_t yLine;
        double expected;
    } cases[] = {
        {"x line 2 (x = 1), y interpolated", 123, 2, 0.75, -1, 7.5},
        {"x line 4 (x = 4), y extrapolated", H, 4, 5, 0, 200},
        {"y line 3 (y = 2), x interpolated", 1.5, -1, 123, 3, 30},
        {"y line fixed, x extrapolated", 6, 0, H, 1, 30},
        {"both fixed: the element at their crossing", H, 3, H, 4, 60},
        {"x line beyond the table", 1, 5, 1, -1, H},
        {"y line beyond the table", 1, -1, 1, 5, H},
        {"x not fixed and missing", H, 0, 1, -1, H},
        {"y not fixed and NaN", 1, 0, NaN, -1, H},
    };
    for (const bool transposed : {false, true}) {
        SetTenXY(transposed, xs_, ys_);
        Z91_TableFunction table = Bound(Flags(transposed));
        for (const auto& c : cases) {
            double out = 0;
            // Having no value is not a failure here: the look-up still returns true and reports
            // HugeDouble through out, even for a line beyond the table.
            ASSERT_TRUE(table.Lookup2D(c.x, c.xLine, c.y, c.yLine, &out)) << c.why;
            EXPECT_EQ(out, c.expected) << c.why << (transposed ? " transposed" : "");
        }
        EXPECT_EQ(table.ValueAt(1.5, 7, 7), TenXY(1.5, 0.5)) << "along y line 1";
        EXPECT_EQ(table.ValueOnYLine(1.5, 3), TenXY(1.5, 2));
        EXPECT_EQ(table.ValueOnYLine(1.5, 0), DefaultValue) << "no line given: y is missing";
        EXPECT_EQ(table.ValueOnXLine(2, 0.75), TenXY(1, 0.75));
        EXPECT_EQ(table.ValueOnXLine(9, 0.75), DefaultValue);
        EXPECT_EQ(table.Evaluate(1.5, 2.5), TenXY(1.5, 2.5));
    }
}

TEST_F(Lookup2DTest, UnsortedAxesAreSortedInTheHostOnTheFirstLookup) {
    for (const bool transposed : {false, true}) {
        SetTenXY(transposed, xs_, ys_);
        const std::vector<double> sorted = Contents();
        SetTenXY(transposed, {2, 0, 4, 1}, {3, 0.5, 2, 1});
        Z91_TableFunction table = Bound(Flags(transposed) | Z91_TableCheckAxes);
        EXPECT_EQ(table.Value(1.5, 0.75), TenXY(1.5, 0.75));
        // Comparing the whole table shows that the body values moved together with their headers,
        // and that the sorted order was written to the table itself and not to a private copy.
        EXPECT_EQ(Contents(), sorted) << (transposed ? "transposed" : "");
        EXPECT_EQ(table.axesChecked, 1);
        for (const double x : xProbes_)
            for (const double y : yProbes_) EXPECT_EQ(table.Value(x, y), TenXY(x, y)) << x << "," << y;
    }
}

TEST_F(Lookup2DTest, AFailedExaminationGivesNoValueAndIsRepeated) {
    // The missing header lies between two present ones and makes the examination fail. That must
    // leave the table as it was and axesChecked at 0, otherwise the next look-up would rely on an
    // axis that never passed.
    SetTenXY(false, {2, HugeDouble, 1}, {1, 2});
    const std::vector<double> before = Contents();
    Z91_TableFunction table = Bound(Z91_TableCheckAxes);
    double out = 0;
    EXPECT_TRUE(table.Lookup2D(1.5, -1, 1.5, -1, &out));
    EXPECT_EQ(out, HugeDouble);
    EXPECT_EQ(table.axesChecked, 0);
    EXPECT_EQ(Contents(), before);

    // The repair goes into the bound table without binding again. The x headers are now 2, 4, 1,
    // complete but unsorted, so the right answer, 22.5, needs the same object to examine the axes
    // afresh.
    Cell(2, 0) = 4;
    for (int32_t j = 1; j <= 2; ++j) Cell(2, j) = TenXY(4, Cell(0, j));
    EXPECT_EQ(table.Value(1.5, 1.5), TenXY(1.5, 1.5));
    EXPECT_EQ(table.axesChecked, 1);
}

// Both kinds of look-up on one object, each right after the other: neither may answer from what
// the other left behind.
TEST_F(Lookup2DTest, OneAndTwoArgumentLookupsInTurnAnswerAsEachAlone) {
    // Column 1 (0.5, 5, 10, 20, 40) against column 2 (1, 10, 20, 40, 80) is 2x; the body is 10xy.
    SetTenXY(false, {1, 2, 4, 8}, ys_);
    // The order of the steps matters, as each is meant to meet what the step before it left. The
    // first leaves the interval (5, 10) of column 1; taking that for an x interval in the second
    // step, with x = 7 and y = 1, would give 10 + 0.4 * 10 = 14 instead of 70.
    const struct {
        const char* why;
        bool twoArguments;
        double x, y;
        double expected;
    } steps[] = {
        {"one argument: interval (5, 10)", false, 7, 0, 14},
        {"two arguments, x in that interval", true, 7, 1, 70},
        {"two arguments: x interval (2, 4)", true, 3, 1, 30},
        {"one argument, x in the two-argument interval", false, 3.5, 0, 7},
        {"one argument again", false, 6, 0, 12},
        {"two arguments, y line changes", true, 6, 2, 120},
        {"two arguments beyond the x knots", true, 9, 0.5, 45},
        {"one argument beyond the last knot", false, 45, 0, 90},
        {"two arguments beyond the last x knot again", true, 10, 0.5, 50},
    };
    // One object serves all the steps; binding inside the loop would start each from a fresh state
    // and prove nothing.
    Z91_TableFunction table = Bound(0);
    for (const auto& s : steps) {
        double out = 0;
        if (s.twoArguments) {
            ASSERT_TRUE(table.Lookup2D(s.x, -1, s.y, -1, &out)) << s.why;
        } else {
            ASSERT_TRUE(table.Lookup1D(s.x, &out, 1, 2)) << s.why;
        }
        EXPECT_EQ(out, s.expected) << s.why;
    }
}

TEST_F(Lookup2DTest, SmallTablesAndMissingValues) {
    const double H = HugeDouble;
    // Elements are listed row by row, corner first. With one x line, y = 1.5 lies halfway between
    // 30 and 60, so the answer is 45 and x is ignored. A missing body value spoils only the cells
    // that touch it: y = 2.5 needs the third y line, y = 1.5 does not.
    const struct {
        const char* why;
        int32_t rows, cols;
        std::vector<double> elements;
        double x, y;
        double expected;  // H: no value
    } cases[] = {
        {"2 x 2: the one element everywhere", 2, 2, {H, 1, 2, 7}, -5, 100, 7},
        {"2 x 2, at its knot", 2, 2, {H, 1, 2, 7}, 2, 1, 7},
        {"one x line: along y only", 2, 4, {H, 0.5, 1, 2, 3, 15, 30, 60}, 100, 1.5, 45},
        {"one y line: along x only", 3, 2, {H, 2, 1, 20, 3, 60}, 2, -7, 40},
        {"missing body value: cells around it", 3, 4, {H, 1, 2, 3, 1, 10, 20, H, 2, 20, 40, 60}, 1.5, 2.5, H},
        {"missing body value: a look-up beside it", 3, 4, {H, 1, 2, 3, 1, 10, 20, H, 2, 20, 40, 60}, 1.5, 1.5, 22.5},
        {"y header missing at its end", 3, 4, {H, 1, 2, H, 1, 10, 20, 30, 2, 20, 40, 60}, 1.5, 1.5, H},
        {"x header missing at its end", 4, 3, {H, 1, 2, 1, 10, 20, 2, 20, 40, H, 30, 60}, 1.5, 1.5, H},
        {"x header missing where the search looks", 5, 2, {H, 1, 0, 0, 1, 10, H, 20, 4, 40}, 1.5, 1, H},
        // (y - 0) x 2e10 / 1e-300 overflows: along y each x line takes the mean of its two values.
        {"too steep along y: the means", 3, 3, {H, 0, 1e-300, 0, 0, 2e10, 1, 0, 4e10}, 0.5, 1, 1.5e10},
    };
    for (const auto& c : cases) {
        SetTable(c.rows, c.cols, c.elements);
        Z91_TableFunction table = Bound(0);
        ASSERT_EQ(table.kind, Z91_TableTwoArguments) << c.why;
        double out = 0;
        ASSERT_TRUE(table.Lookup2D(c.x, -1, c.y, -1, &out)) << c.why;
        EXPECT_EQ(out, c.expected) << c.why;
        EXPECT_EQ(table.Value(c.x, c.y), c.expected == H ? DefaultValue : c.expected) << c.why;
    }

    // A single row is all header and has no body, so the look-up returns false and leaves out
    // alone, which the 1.5 set beforehand makes visible.
    SetTable(1, 3, {H, 1, 2});
    Z91_TableFunction oneRow = Bound(0);
    double out = 1.5;
    EXPECT_FALSE(oneRow.Lookup2D(1, -1, 1, -1, &out));
    EXPECT_EQ(out, 1.5);
    EXPECT_EQ(oneRow.Value(1, 1), DefaultValue);
}

}  // namespace
