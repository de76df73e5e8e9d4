// The two-argument table: a table sampling 10xy, written with the arguments as header row and
// column (either way round), partly computed, grown, and with blocks the host had no memory for.
#include <gtest/gtest.h>

#include <vector>

#include "framework/HugeDouble.h"
#include "host/Ledger.h"
#include "support/tables/Z91ResultTable.h"
#include "tests/unit/resulttables/MatrixVariables.h"

namespace {

// Stored and expected values both come from this one function with the same arguments, so the
// tests can compare doubles exactly.
double TenXY(double x, double y) {
    return 10 * x * y;
}

// Drives a table of one function over two arguments. Each x argument has its own block of y
// values, so blocks[i][j] belongs to x number i and y number j in the order given. Allocate must
// follow SetArguments, and Compute must follow Allocate.
class ResultTable2DTest : public MatrixVariables {
protected:
    void SetUp() override {
        MatrixVariables::SetUp();
        table.Reset();
        table.functions = 1;
        table.xArgumentId = 0;
        table.yArgumentId = 1;
    }
    void TearDown() override {
        table.Reset();
        MatrixVariables::TearDown();
    }
    // One helper for both lists. It leaves previousCount and the table's counts alone, so a test
    // sets those itself or calls Allocate or Grow.
    static void SetPoints(Z91_ArgumentList& list, const std::vector<double>& points) {
        ASSERT_EQ(list.points.Resize(static_cast<int32_t>(points.size())), 1);
        for (std::size_t i = 0; i < points.size(); ++i) list.points.data[i] = points[i];
    }
    void SetArguments(const std::vector<double>& x, const std::vector<double>& y) {
        SetPoints(table.ownX, x);
        SetPoints(table.ownY, y);
    }
    // Every point of the blocks that exist takes 10xy; the whole table counts as computed.
    void Compute() {
        // The loops run over the table's own counts, not the lengths of the lists, so the lists
        // must still be at least as long as when the table was allocated.
        for (int32_t i = 0; i < table.xCount; ++i)
            for (int32_t j = 0; j < table.yCount; ++j)
                if (table.blocks[i] != nullptr)
                    table.blocks[i][j] = TenXY(table.ownX.points.data[i], table.ownY.points.data[j]);
        // Missing blocks count as computed too, which leaves it to WriteOutputs to notice a null
        // block.
        table.xDone = table.xCount;
        table.yDone = table.yCount;
    }

    Z91_ResultTable2D table;
};

// Three x and two y arguments plus a header line each way give 4 x 3 cells, and 3 x 4 when
// transposed. The corner belongs to neither argument and holds HugeDouble. In the plain layout x
// runs down column 0; in the transposed one it runs along row 0.
TEST_F(ResultTable2DTest, WritesTheSortedTableEitherWayRound) {
    const double H = HugeDouble;
    SetArguments({2, 1, 3}, {0.5, 0.1});
    ASSERT_TRUE(table.Allocate());
    Compute();
    unsigned char ready = 0;
    unsigned char readyTransposed = 0;
    Z91_AddTableBinding(&table.bindings, &a, &ready, 0, 0);
    Z91_AddTableBinding(&table.bindings, &b, &readyTransposed, 0, 1);
    EXPECT_TRUE(table.WriteOutputs(0));

    const MatrixContents out = Read(a);
    EXPECT_EQ(out.rows, 4);
    EXPECT_EQ(out.cols, 3);
    EXPECT_EQ(out.cells, (std::vector<double>{H, 0.1, 0.5,                      //
                                              1, TenXY(1, 0.1), TenXY(1, 0.5),  //
                                              2, TenXY(2, 0.1), TenXY(2, 0.5),  //
                                              3, TenXY(3, 0.1), TenXY(3, 0.5)}));
    const MatrixContents transposed = Read(b);
    EXPECT_EQ(transposed.rows, 3);
    EXPECT_EQ(transposed.cols, 4);
    EXPECT_EQ(transposed.cells, (std::vector<double>{H, 1, 2, 3,                                        //
                                                     0.1, TenXY(1, 0.1), TenXY(2, 0.1), TenXY(3, 0.1),  //
                                                     0.5, TenXY(1, 0.5), TenXY(2, 0.5), TenXY(3, 0.5)}));
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(readyTransposed, 1);
}

// Arguments the owner already counted are not sorted again; the cells outside the computed part
// hold HugeDouble, never what the host's resize left in them.
TEST_F(ResultTable2DTest, APartialWriteFillsEveryCell) {
    const double H = HugeDouble;
    SetArguments({2, 1, 3}, {0.5, 0.1});
    // Previous counts equal to the list lengths keep the given order, so the headers read 2, 1, 3
    // and 0.5, 0.1.
    table.ownX.previousCount = 3;
    table.ownY.previousCount = 2;
    ASSERT_TRUE(table.Allocate());
    Compute();
    // Lowered after Compute, which sets both to the full counts. The points outside still hold
    // real values, such as 2 for x = 2 and y = 0.1, so HugeDouble in the output shows that the
    // write goes by these counts and not by what is stored.
    table.xDone = 2;
    table.yDone = 1;
    Z91_AddTableBinding(&table.bindings, &a, nullptr, 0, 0);
    Z91_AddTableBinding(&table.bindings, &b, nullptr, 0, 1);
    EXPECT_TRUE(table.WriteOutputs(1));
    EXPECT_EQ(Read(a).cells, (std::vector<double>{H, 0.5, 0.1,          //
                                                  2, TenXY(2, 0.5), H,  //
                                                  1, TenXY(1, 0.5), H,  //
                                                  3, H, H}));
    EXPECT_EQ(Read(b).cells, (std::vector<double>{H, 2, 1, 3,                            //
                                                  0.5, TenXY(2, 0.5), TenXY(1, 0.5), H,  //
                                                  0.1, H, H, H}));
    // The loop's reference to a member of the temporary keeps the whole temporary alive until the
    // loop ends.
    for (const double& cell : Read(a).cells) EXPECT_FALSE(IsPoison(cell));
}

// The table has one function, so 0 is the sole valid index and 1 and -1 miss it on either side.
// The headers are written all the same, which leaves HugeDouble in the corner and in the one value
// cell.
TEST_F(ResultTable2DTest, AFunctionIndexOutsideTheTableReadsHugeDouble) {
    SetArguments({1}, {1});
    ASSERT_TRUE(table.Allocate());
    Compute();
    Z91_AddTableBinding(&table.bindings, &a, nullptr, 1, 0);
    Z91_AddTableBinding(&table.bindings, &b, nullptr, -1, 0);
    EXPECT_TRUE(table.WriteOutputs(0));
    EXPECT_EQ(Read(a).cells, (std::vector<double>{HugeDouble, 1, 1, HugeDouble}));
    EXPECT_EQ(Read(b).cells, Read(a).cells);
}

TEST_F(ResultTable2DTest, ABlockTheHostHadNoMemoryForReadsAsHugeDouble) {
    const double H = HugeDouble;
    SetArguments({1, 2, 3}, {1});
    table.ownX.previousCount = 3;
    table.ownY.previousCount = 1;
    host::MemoryLedger::Instance().FailAllocation(3);  // the block array, block 0, then block 1
    // A failed block makes Allocate return false, but it does not stop there or undo its work:
    // block 2 is still allocated, as the value for x = 3 below shows.
    EXPECT_FALSE(table.Allocate());
    ASSERT_NE(table.blocks, nullptr);
    EXPECT_EQ(table.blocks[1], nullptr);
    Compute();
    Z91_AddTableBinding(&table.bindings, &a, nullptr, 0, 0);
    EXPECT_TRUE(table.WriteOutputs(0));
    EXPECT_EQ(Read(a).cells, (std::vector<double>{H, 1, 1, TenXY(1, 1), 2, H, 3, TenXY(3, 1)}));
}

TEST_F(ResultTable2DTest, GrowKeepsTheComputedPointsAndAddsMissingOnes) {
    const double H = HugeDouble;
    SetArguments({1, 2}, {1});
    ASSERT_TRUE(table.Allocate());
    Compute();
    table.ownX.previousCount = 2;
    table.ownY.previousCount = 1;
    // The result here is plain success or failure, so nothing to add is true, where the
    // one-argument table answers 0.
    EXPECT_TRUE(table.Grow()) << "nothing new";
    SetArguments({1, 2, 3}, {1, 2});
    ASSERT_TRUE(table.Grow());
    EXPECT_EQ(table.xCount, 3);
    EXPECT_EQ(table.yCount, 2);
    // Growing from 2 x 1 to 3 x 2 keeps 10 and 20 in column 0 of the old blocks. The new y column
    // and the whole new x row start as HugeDouble.
    const std::vector<std::vector<double>> expected = {{TenXY(1, 1), H}, {TenXY(2, 1), H}, {H, H}};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::vector<double>(table.blocks[i], table.blocks[i] + 2), expected[static_cast<std::size_t>(i)])
            << i;

    // Four earlier arguments against three in the list.
    table.ownX.previousCount = 4;
    EXPECT_FALSE(table.Grow()) << "a shorter list";
}

// A grow that runs out of memory at any of its allocations leaves the table as it was.
TEST_F(ResultTable2DTest, AGrowWithoutMemoryChangesNothing) {
    SetArguments({1, 2}, {1});
    ASSERT_TRUE(table.Allocate());
    Compute();
    table.ownX.previousCount = 2;
    table.ownY.previousCount = 1;
    SetArguments({1, 2, 3}, {1, 2});
    // Kept to check that a failed Grow still uses the old block array and has not swapped in a
    // half-built one.
    double** blocks = table.blocks;
    // Four allocations match the block array plus one block for each of the three x arguments. A
    // change in how Grow allocates has to be followed here, or some failure points go untested.
    for (std::uint64_t failing = 1; failing <= 4; ++failing) {
        host::MemoryLedger::Instance().FailAllocation(failing);
        EXPECT_FALSE(table.Grow()) << failing;
        EXPECT_EQ(table.blocks, blocks) << failing;
        EXPECT_EQ(table.xCount, 2) << failing;
        EXPECT_EQ(table.yCount, 1) << failing;
        EXPECT_EQ(table.blocks[1][0], TenXY(2, 1)) << failing;
    }
    // Zero disarms the failure, so the same call now goes through.
    host::MemoryLedger::Instance().FailAllocation(0);
    EXPECT_TRUE(table.Grow());
}

TEST_F(ResultTable2DTest, NothingIsWrittenForATableThatDoesNotMatchItsArguments) {
    SetArguments({1, 2}, {1});
    ASSERT_TRUE(table.Allocate());
    Compute();
    unsigned char ready = 5;
    Z91_AddTableBinding(&table.bindings, &a, &ready, 0, 0);
    // The list now has three x arguments while the table was allocated for two. Without a Grow or
    // Allocate in between, WriteOutputs reports success but leaves both the output and its flag
    // alone.
    SetArguments({1, 2, 3}, {1});
    EXPECT_TRUE(table.WriteOutputs(0));
    EXPECT_FALSE(a.HasData());
    EXPECT_EQ(ready, 5);
}

TEST_F(ResultTable2DTest, AnOutputTheHostCannotResizeIsEmptied) {
    SetArguments({1}, {1});
    ASSERT_TRUE(table.Allocate());
    Compute();
    unsigned char ready = 0;
    Z91_AddTableBinding(&table.bindings, &a, &ready, 0, 0);
    // Added last and therefore visited first. It is passed over without asking the host for a
    // resize, so the armed failure is still there for a.
    Z91_AddTableBinding(&table.bindings, &logical, nullptr, 0, 0);
    host::Host::Instance().FailMatrixAllocation(1);
    EXPECT_FALSE(table.WriteOutputs(0));
    EXPECT_EQ(Read(a).rows, 0);
    EXPECT_EQ(ready, 0);
    EXPECT_FALSE(logical.HasData()) << "a logical output is passed over";
    // The failure was good for one resize. The binding stayed in the list, so a second write fills
    // the output and raises the flag.
    EXPECT_TRUE(table.WriteOutputs(0));
    EXPECT_EQ(ready, 1);
}

}  // namespace
