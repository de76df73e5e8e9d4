// Result tables written into host outputs and read back as table functions: the layout a table
// writes (sorted header lines, HugeDouble in the corner and wherever nothing is computed yet) must
// be one the table function reads as the function that was sampled.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/HugeDouble.h"
#include "support/tables/Z91ResultTable.h"
#include "support/tables/Z91TableFunction.h"
#include "tests/unit/resulttables/MatrixVariables.h"

namespace {

double TenXY(double x, double y) {
    return 10 * x * y;
}

// What the value queries answer where the table gives no value.
constexpr double DefaultValue = -999.0;

class ResultTableReadBackTest : public MatrixVariables {
protected:
    void TearDown() override {
        table1D.Reset();
        table2D.Reset();
        MatrixVariables::TearDown();
    }
    static void SetPoints(Z91_ArgumentList& list, const std::vector<double>& points) {
        ASSERT_EQ(list.points.Resize(static_cast<int32_t>(points.size())), 1);
        for (std::size_t i = 0; i < points.size(); ++i) list.points.data[i] = points[i];
    }
    static Z91_TableFunction Read(DoubleMatrixVariable& output, int32_t flags) {
        Z91_TableFunction function;
        function.defaultValue = DefaultValue;
        function.Bind(&output, flags);
        return function;
    }

    // 10xy over the arguments, given out of order so that the write has to sort them, into a (x
    // down column 0) and b (x along row 0); x rows from xDone on are not computed yet.
    void WriteTenXY(int32_t xDone) {
        table2D.functions = 1;
        table2D.xArgumentId = 0;
        table2D.yArgumentId = 1;
        SetPoints(table2D.ownX, {2, 0, 4, 1});
        SetPoints(table2D.ownY, {3, 0.5, 2, 1});
        ASSERT_TRUE(table2D.Allocate());
        for (int32_t i = 0; i < table2D.xCount; ++i)
            for (int32_t j = 0; j < table2D.yCount; ++j)
                table2D.blocks[i][j] = TenXY(table2D.ownX.points.data[i], table2D.ownY.points.data[j]);
        table2D.xDone = xDone;
        table2D.yDone = table2D.yCount;
        Z91_AddTableBinding(&table2D.bindings, &a, nullptr, 0, 0);
        Z91_AddTableBinding(&table2D.bindings, &b, nullptr, 0, 1);
        ASSERT_TRUE(table2D.WriteOutputs(1));
    }

    Z91_ResultTable1D table1D;
    Z91_ResultTable2D table2D;
};

TEST_F(ResultTableReadBackTest, ATwoArgumentTableReadsBackAsTenXY) {
    WriteTenXY(4);
    // Below, at and between the knots, and beyond them.
    const std::vector<double> xProbes = {-1, 0, 0.5, 1, 1.5, 3, 4, 6};
    const std::vector<double> yProbes = {-0.5, 0.5, 0.75, 1, 2, 2.5, 3, 5};
    for (const bool transposed : {false, true}) {
        Z91_TableFunction function = Read(transposed ? b : a, transposed ? Z91_TableTransposed : 0);
        ASSERT_EQ(function.kind, Z91_TableTwoArguments) << transposed;
        // Row by row, then column by column, so that the caches of both searches are hit and left.
        for (const double x : xProbes)
            for (const double y : yProbes)
                EXPECT_EQ(function.Value(x, y), TenXY(x, y)) << x << "," << y << (transposed ? " transposed" : "");
        for (const double y : yProbes)
            for (const double x : xProbes) {
                double out = 0;
                ASSERT_TRUE(function.Lookup2D(x, 0, y, -1, &out));
                EXPECT_EQ(out, TenXY(x, y)) << x << "," << y << (transposed ? " transposed" : "");
            }
    }
}

// x arguments 2, 0 and 4 come first in the owner's list and are computed, 1 is not: after the
// sort only the interval from 2 to 4 has values at all four corners.
TEST_F(ResultTableReadBackTest, CellsNotComputedYetReadBackAsNoValue) {
    WriteTenXY(3);
    const struct {
        double x;
        double y;
        double expected;
    } cases[] = {
        {3, 2.5, TenXY(3, 2.5)}, {2, 0.75, TenXY(2, 0.75)}, {6, 3, TenXY(6, 3)},  // from 2 to 4, and above
        {0.5, 2, DefaultValue},  {1.5, 1, DefaultValue},                          // beside the knot x = 1
        {1, 1, DefaultValue},    {-1, 1, DefaultValue},                           // on it, and below
    };
    for (const bool transposed : {false, true}) {
        Z91_TableFunction function = Read(transposed ? b : a, transposed ? Z91_TableTransposed : 0);
        for (const auto& k : cases)
            EXPECT_EQ(function.Value(k.x, k.y), k.expected) << k.x << "," << k.y << (transposed ? " transposed" : "");
    }
}

// Arguments 0.5, 0.25, 1, with 2x and x squared in columns 1 and 2.
TEST_F(ResultTableReadBackTest, AOneArgumentTableReadsBackByLine) {
    const struct {
        int32_t rowsDone;
        double x;
        int32_t valueLine;
        double expected;
    } cases[] = {
        {3, 0, 1, 0},
        {3, 0.25, 1, 0.5},
        {3, 0.3, 1, 0.6},
        {3, 0.75, 1, 1.5},
        {3, 1, 1, 2},
        {3, 2, 1, 4},
        {3, 0.25, 2, 0.0625},
        {3, 0.375, 2, 0.15625},
        {3, 1, 2, 1},
        {3, 0, 2, -0.125},
        {3, 2, 2, 2.5},
        // Only the first two arguments computed: 0.5 and 0.25, the rows above 1 after the sort.
        {2, 0.375, 1, 0.75},
        {2, 0.75, 1, DefaultValue},
        {2, 1, 2, DefaultValue},
        {2, 0, 2, -0.125},
    };
    for (const auto& k : cases) {
        table1D.Reset();
        table1D.functions = 2;
        table1D.argumentId = 0;
        SetPoints(table1D.ownArguments, {0.5, 0.25, 1});
        ASSERT_TRUE(table1D.Allocate());
        for (std::size_t r = 0; r < 3; ++r) {
            const double x = table1D.ownArguments.points.data[r];
            table1D.values[2 * r] = 2 * x;
            table1D.values[2 * r + 1] = x * x;
        }
        table1D.rowsDone = k.rowsDone;
        Z91_OutputBinding* binding = Z91_AddColumnBinding(&table1D.bindings, &a, nullptr, 2);
        ASSERT_NE(binding, nullptr);
        for (int32_t m = 0; m < 2; ++m) {
            binding->targetColumns[m] = m + 1;
            binding->sourceColumns[m] = m;
        }
        ASSERT_TRUE(table1D.WriteOutputs(1));

        Z91_TableFunction function = Read(a, 0);
        ASSERT_EQ(function.kind, Z91_TableOneArgument);
        EXPECT_EQ(function.ValueAt(k.x, 0, k.valueLine), k.expected)
            << k.rowsDone << " rows, x " << k.x << ", line " << k.valueLine;
    }
}

}  // namespace
