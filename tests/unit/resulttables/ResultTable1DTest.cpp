// The one-argument table: its values in host memory, its growth, and the outputs it writes, sorted
// by argument, with HugeDouble in every cell that holds nothing computed.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <vector>

#include "framework/HugeDouble.h"
#include "host/Ledger.h"
#include "support/tables/Z91ResultTable.h"
#include "tests/unit/resulttables/MatrixVariables.h"

namespace {

// Drives a table of two functions through the order the code needs: arguments first, then
// Allocate, then Compute, then bindings, then WriteOutputs. The values lie row by row in the order
// the arguments were given; sorting shows up in the written output and not in the table.
class ResultTable1DTest : public MatrixVariables {
protected:
    void SetUp() override {
        MatrixVariables::SetUp();
        table.Reset();
        table.functions = 2;
        table.argumentId = 0;
    }
    // The table lets go of its host memory before the base class tears down, the reverse of the
    // order in SetUp.
    void TearDown() override {
        table.Reset();
        MatrixVariables::TearDown();
    }
    // Changes the argument list alone. The table's own row count stays as it was until Allocate or
    // Grow, and the tests use that gap to create a mismatch. A failing ASSERT here leaves this
    // helper but not the calling test.
    void SetArguments(const std::vector<double>& points) {
        ASSERT_EQ(table.ownArguments.points.Resize(static_cast<int32_t>(points.size())), 1);
        for (std::size_t i = 0; i < points.size(); ++i) table.ownArguments.points.data[i] = points[i];
    }
    // Function 0 is 2x, function 1 is x squared; rows below upTo are computed.
    void Compute(int32_t upTo) {
        // The factor 2 is the number of functions, so this helper fits a table with functions set
        // to 2. For x = 0.25 in row 1, values[2] becomes 0.5 and values[3] becomes 0.0625.
        for (int32_t r = 0; r < upTo; ++r) {
            const double x = table.ownArguments.points.data[r];
            double* row = table.values + static_cast<std::ptrdiff_t>(2) * r;
            row[0] = 2 * x;
            row[1] = x * x;
        }
        table.rowsDone = upTo;
    }
    // A table over points with every row computed.
    void ComputedOver(const std::vector<double>& points) {
        SetArguments(points);
        ASSERT_TRUE(table.Allocate());
        Compute(static_cast<int32_t>(points.size()));
    }
    // A binding that writes each function f into output column columns[f] (0: not at all).
    Z91_OutputBinding* Bind(DoubleMatrixVariable& output, unsigned char* ready, const std::vector<int32_t>& columns) {
        // Source column k is function k. Target 0 can stand for "not at all" because output column
        // 0 holds the arguments.
        Z91_OutputBinding* binding =
            Z91_AddColumnBinding(&table.bindings, &output, ready, static_cast<int32_t>(columns.size()));
        for (std::size_t k = 0; k < columns.size(); ++k) {
            binding->targetColumns[k] = columns[k];
            binding->sourceColumns[k] = static_cast<int32_t>(k);
        }
        return binding;
    }

    Z91_ResultTable1D table;
};

TEST_F(ResultTable1DTest, WritesAFreshOutputSortedByArgument) {
    SetArguments({0.5, 0.25, 1});
    ASSERT_TRUE(table.Allocate());
    Compute(3);
    unsigned char ready = 0;
    Bind(a, &ready, {1, 2});
    ASSERT_FALSE(a.HasData());
    EXPECT_TRUE(table.WriteOutputs(0));
    const MatrixContents out = Read(a);
    EXPECT_EQ(out.rows, 3);
    EXPECT_EQ(out.cols, 3);
    EXPECT_EQ(out.cells, (std::vector<double>{0.25, 0.5, 0.0625, 0.5, 1, 0.25, 1, 2, 1}));
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(table.outputError, 0);
}

// Every cell of a partly computed table is written: the arguments of all rows, the computed values
// and HugeDouble for the rest, also in columns that no mapping names.
TEST_F(ResultTable1DTest, APartialWriteShowsNoCellNobodyWrote) {
    const double H = HugeDouble;
    SetArguments({0.5, 0.25, 1, 0.75, 0.1});
    ASSERT_TRUE(table.Allocate());
    // The computed rows are the first three as given: 0.5, 0.25 and 1. After sorting, the missing
    // rows for 0.1 and 0.75 land at output rows 0 and 3, so the gaps are not simply at the end.
    Compute(3);
    unsigned char readyA = 0;
    unsigned char readyB = 0;
    // Starts at a nonzero value so that the drop to 0 can be seen.
    unsigned char readyC = 9;
    Bind(a, &readyA, {1, 2});
    // Function 0 is left out and function 1 goes to column 3, which makes b four columns wide with
    // columns 1 and 2 unmapped in all rows.
    Bind(b, &readyB, {0, 3});
    Bind(c, &readyC, {0, 0});
    EXPECT_TRUE(table.WriteOutputs(1));

    const MatrixContents outA = Read(a);
    ASSERT_EQ(outA.rows, 5);
    EXPECT_EQ(outA.cells, (std::vector<double>{0.1, H, H, 0.25, 0.5, 0.0625, 0.5, 1, 0.25, 0.75, H, H, 1, 2, 1}));
    const MatrixContents outB = Read(b);
    ASSERT_EQ(outB.cols, 4);
    EXPECT_EQ(outB.cells,
              (std::vector<double>{0.1, H, H, H, 0.25, H, H, 0.0625, 0.5, H, H, 0.25, 0.75, H, H, H, 1, H, H, 1}));
    for (const MatrixContents* out : {&outA, &outB})
        for (const double& cell : out->cells) EXPECT_FALSE(IsPoison(cell));
    EXPECT_EQ(readyA, 1);
    EXPECT_EQ(readyB, 1);
    EXPECT_EQ(readyC, 0) << "a binding without an output column is passed over after its flag drops";
    EXPECT_FALSE(c.HasData());
}

// With two functions the valid sources are 0 and 1, so 2 is just past the end and -1 just before
// the start. Both rows are computed, so HugeDouble can come from the index alone, and the write
// still counts as a success.
TEST_F(ResultTable1DTest, AFunctionIndexOutsideTheTableReadsHugeDouble) {
    ComputedOver({1, 2});
    Z91_OutputBinding* binding = Bind(a, nullptr, {1, 2});
    binding->sourceColumns[0] = 2;
    binding->sourceColumns[1] = -1;
    EXPECT_TRUE(table.WriteOutputs(0));
    EXPECT_EQ(Read(a).cells, (std::vector<double>{1, HugeDouble, HugeDouble, 2, HugeDouble, HugeDouble}));
}

TEST_F(ResultTable1DTest, OutputsThatAreNoMatrixOfDoublesArePassedOverWithoutError) {
    ComputedOver({1, 2});
    unsigned char readyLogical = 1;
    unsigned char readyScalar = 1;
    // Target column 1 is set on both bindings so that the kind of output is what rules them out,
    // not the lack of a column.
    Z91_AddColumnBinding(&table.bindings, &logical, &readyLogical, 1)->targetColumns[0] = 1;
    Z91_AddColumnBinding(&table.bindings, &scalar, &readyScalar, 1)->targetColumns[0] = 1;
    EXPECT_TRUE(table.WriteOutputs(0));
    EXPECT_EQ(readyLogical, 0);
    EXPECT_EQ(readyScalar, 0);
    EXPECT_FALSE(logical.HasData());
}

TEST_F(ResultTable1DTest, AnOutputTheHostCannotResizeIsEmptiedAndTheOthersAreWritten) {
    ComputedOver({1, 2});
    unsigned char readyA = 0;
    unsigned char readyB = 0;
    Bind(a, &readyA, {1});
    Bind(b, &readyB, {1});  // newest: written first, and its resize fails
    // Has to come before the failure is armed, because Set resizes b itself and would use the
    // failure up. The old 42 shows that the output is emptied and does not keep stale values.
    Set(b, 1, 1, {42});
    host::Host::Instance().FailMatrixAllocation(1);
    EXPECT_FALSE(table.WriteOutputs(0));
    EXPECT_EQ(table.outputError, 1);
    const MatrixContents emptied = Read(b);
    EXPECT_TRUE(emptied.hasData);
    EXPECT_EQ(emptied.rows, 0);
    EXPECT_EQ(emptied.cols, 0);
    EXPECT_EQ(readyB, 0);
    EXPECT_EQ(Read(a).cells, (std::vector<double>{1, 2, 2, 4}));
    EXPECT_EQ(readyA, 1);
}

TEST_F(ResultTable1DTest, NothingIsWrittenUntilTheTableIsComplete) {
    const struct {
        const char* why;
        std::function<void(Z91_ResultTable1D&)> spoil;
    } cases[] = {
        {"no argument id", [](Z91_ResultTable1D& t) { t.argumentId = -1; }},
        {"arguments changed since allocation", [](Z91_ResultTable1D& t) { t.ownArguments.points.Resize(1); }},
        {"no arguments", [](Z91_ResultTable1D& t) { t.ownArguments.points.Free(); }},
        {"no values",
         [](Z91_ResultTable1D& t) {
             // With no functions, Allocate leaves the table without values to write.
             t.functions = 0;
             t.Allocate();
         }},
    };
    for (const auto& spoilt : cases) {
        // The previous case may have changed these two, so they are restored before the table is
        // allocated again.
        table.functions = 2;
        table.argumentId = 0;
        ComputedOver({1, 2});
        unsigned char ready = 5;
        Bind(a, &ready, {1});
        spoilt.spoil(table);
        EXPECT_TRUE(table.WriteOutputs(0)) << spoilt.why;
        EXPECT_FALSE(a.HasData()) << spoilt.why;
        // The untouched 5 shows that an incomplete table is turned away before the flags are
        // dropped, unlike a binding that is passed over during a write, whose flag goes to 0.
        EXPECT_EQ(ready, 5) << spoilt.why;
        // The binding points at this round's local flag, so leaving it in the list would give the
        // next round a dangling pointer.
        Z91_FreeOutputBindings(&table.bindings);
    }
}

TEST_F(ResultTable1DTest, GrowKeepsTheComputedRowsAndSortsTheNewArgumentsIn) {
    ComputedOver({1, 2});
    // Tells Grow how many arguments the table covered before. With four now in the list, Grow adds
    // 4 - 2 = 2 rows and returns that number.
    table.ownArguments.previousCount = 2;
    SetArguments({1, 2, 0.5, 3});
    EXPECT_EQ(table.Grow(), 2);
    EXPECT_EQ(table.rows, 4);
    const double H = HugeDouble;
    // The new rows are appended in the order given and filled with HugeDouble, so the computed
    // values stay at their old indices.
    EXPECT_EQ(std::vector<double>(table.values, table.values + 8), (std::vector<double>{2, 1, 4, 4, H, H, H, H}));
    Bind(a, nullptr, {1, 2});
    EXPECT_TRUE(table.WriteOutputs(1));
    EXPECT_EQ(Read(a).cells, (std::vector<double>{0.5, H, H, 1, 2, 1, 2, 4, 4, 3, H, H}));

    // A previous count equal to the list's four means nothing to add, while 5 is more than the
    // list holds and is refused.
    table.ownArguments.previousCount = 4;
    EXPECT_EQ(table.Grow(), 0);
    table.ownArguments.previousCount = 5;
    EXPECT_EQ(table.Grow(), -1) << "a shorter list";

    table.ownArguments.points.Free();
    table.ownArguments.previousCount = 0;
    EXPECT_EQ(table.Grow(), 0) << "no arguments before or after";
}

TEST_F(ResultTable1DTest, AllocationsWithoutMemoryLeaveTheTableUsable) {
    SetArguments({1, 2});
    host::MemoryLedger::Instance().FailAllocation(1);
    EXPECT_FALSE(table.Allocate());
    EXPECT_EQ(table.functions, 0);
    EXPECT_EQ(table.values, nullptr);

    // The failed Allocate set functions to 0, so the count has to be given again before a second
    // attempt.
    table.functions = 2;
    ASSERT_TRUE(table.Allocate());
    Compute(2);
    double* before = table.values;
    table.ownArguments.previousCount = 2;
    SetArguments({1, 2, 3});
    // Armed after SetArguments, so that the failure meets Grow and not the resizing of the list.
    host::MemoryLedger::Instance().FailAllocation(1);
    EXPECT_EQ(table.Grow(), -1);
    EXPECT_EQ(table.values, before);
    EXPECT_EQ(table.rows, 2);
    // Row 1, function 1: index 2 * 1 + 1 = 3, holding 2 squared.
    EXPECT_EQ(table.values[3], 4.0);
    EXPECT_EQ(table.Grow(), 1) << "with memory again";
}

}  // namespace
