// The smoother, the column join and the matrix selector through the host, one table of cases
// each.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "tests/integration/models/ModelBlock.h"

namespace {

using host::Host;

// What an output held before the step, to tell "left alone" from "rebuilt".
const Matrix Untouched = Rows({{-1, -1, -1}});

struct SmootherCase {
    const char* name;
    std::optional<Matrix> x;
    Matrix y;
};

void PrintTo(const SmootherCase& c, std::ostream* os) {
    *os << c.name;
}

const SmootherCase SmootherCases[] = {
    {"XWithoutDataLeavesY", std::nullopt, Untouched},
    {"NoRows", Shape(0, 2), Shape(0, 2)},
    {"OneRowPassesThrough", Rows({{5, 8}}), Rows({{5, 8}})},
    {"TwoRowsAverage", Rows({{0, 2}, {1, 6}}), Rows({{0, 2}, {1, 4}})},
    {"ThreeRows", Rows({{10, 3}, {20, 6}, {30, 9}}), Rows({{10, 3}, {20, 4}, {30, 9.0 / 3.0 + (2.0 * 4.0) / 3.0}})},
    // Values whose last bit tells the product-then-division of the carried share from every other
    // order of the same arithmetic.
    {"SixRowsRoundAsTheProductThenTheDivision", Rows({{0, 19}, {1, 8}, {2, 12}, {3, 20}, {4, 10}, {5, 18}}),
     Rows({{0, 19},
           {1, 17.166666666666668},
           {2, 16.305555555555557},
           {3, 16.921296296296298},
           {4, 15.767746913580249},
           {5, 16.139789094650205}})},
    {"OneColumnKeepsColumnZeroOnly", Rows({{1}, {2}, {3}}), Rows({{1}, {2}, {3}})},
};

class SmootherTest : public ModelTest, public ::testing::WithParamInterface<SmootherCase> {};

TEST_P(SmootherTest, SmoothsColumnOneWithWeightOneOverRowCount) {
    const SmootherCase& c = GetParam();
    ModelBlock smoother("smoothera");
    smoother.SetMatrix("Y", Untouched);
    if (c.x) smoother.SetMatrix("X", *c.x);
    EXPECT_EQ(smoother.Step(), BLOCK_RESULT_NONE);
    const std::optional<Matrix> y = smoother.GetMatrix("Y");
    ASSERT_TRUE(y.has_value());
    ASSERT_EQ(y->rows, c.y.rows);
    ASSERT_EQ(y->cols, c.y.cols);
    for (std::size_t i = 0; i < c.y.cells.size(); ++i) EXPECT_EQ(y->cells[i], c.y.cells[i]) << "cell " << i;
    EXPECT_EQ(smoother.GetMatrix("X"), c.x);
}

INSTANTIATE_TEST_SUITE_P(Cases, SmootherTest, ::testing::ValuesIn(SmootherCases),
                         [](const auto& p) { return std::string(p.param.name); });

struct JoinCase {
    const char* name;
    std::optional<Matrix> x;
    std::optional<Matrix> y;
    Matrix z;
};

void PrintTo(const JoinCase& c, std::ostream* os) {
    *os << c.name;
}

// Rows of Z beyond those of X keep what the host's keeping resize gives new cells: zeros here.
const JoinCase JoinCases[] = {
    {"XWithoutDataLeavesZ", std::nullopt, Rows({{1, 2}}), Untouched},
    {"YWithoutDataCopiesX", Rows({{1, 2}, {3, 4}}), std::nullopt, Rows({{1, 2}, {3, 4}})},
    {"SameRowCount", Rows({{1, 2}, {3, 4}}), Rows({{10, 11, 12}, {20, 21, 22}}),
     Rows({{1, 2, 11, 12}, {3, 4, 21, 22}})},
    {"YShorterCutsRowsOfX", Rows({{1, 2}, {3, 4}, {5, 6}}), Rows({{10, 11}, {20, 21}}), Rows({{1, 2, 11}, {3, 4, 21}})},
    {"YLongerAddsRows", Rows({{1, 2}}), Rows({{10, 11}, {20, 21}, {30, 31}}),
     Rows({{1, 2, 11}, {0, 0, 21}, {0, 0, 31}})},
    {"YOfOneColumnAddsNoColumn", Rows({{1, 2}, {3, 4}}), Rows({{10}, {20}, {30}}), Rows({{1, 2}, {3, 4}, {0, 0}})},
    {"YOfNoColumnsKeepsEveryColumnOfX", Rows({{1, 2}, {3, 4}}), Shape(2, 0), Rows({{1, 2}, {3, 4}})},
    {"YOfNoColumnsStillDecidesRows", Rows({{1, 2}, {3, 4}}), Shape(1, 0), Rows({{1, 2}})},
    {"XOfNoColumnsGivesYWithoutColumnZero", Shape(2, 0), Rows({{10, 11, 12}, {20, 21, 22}}),
     Rows({{11, 12}, {21, 22}})},
    {"NeitherHasColumns", Shape(2, 0), Shape(3, 0), Shape(3, 0)},
};

class ColumnJoinTest : public ModelTest, public ::testing::WithParamInterface<JoinCase> {};

TEST_P(ColumnJoinTest, AppendsColumnsOfYFromColumnOne) {
    const JoinCase& c = GetParam();
    ModelBlock join("columnjoinb");
    join.SetMatrix("Z", Untouched);
    if (c.x) join.SetMatrix("X", *c.x);
    if (c.y) join.SetMatrix("Y", *c.y);
    EXPECT_EQ(join.Step(), BLOCK_RESULT_NONE);
    EXPECT_EQ(join.GetMatrix("Z"), c.z);
    EXPECT_EQ(join.GetMatrix("X"), c.x);
    EXPECT_EQ(join.GetMatrix("Y"), c.y);
    EXPECT_TRUE(Host::Instance().RefusedIndexes().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ColumnJoinTest, ::testing::ValuesIn(JoinCases),
                         [](const auto& p) { return std::string(p.param.name); });

// With X of 2^31 - 1 columns (and no rows) the joined column count wraps in 32 bits; the host
// refuses the negative size, so Z stays the copy of X and every write to it is refused.
TEST_F(ModelTest, ColumnJoinBeyondTheLargestColumnCountKeepsTheCopyOfX) {
    const Matrix x = Shape(0, std::numeric_limits<int32_t>::max());
    ModelBlock join("columnjoinb");
    join.SetMatrix("X", x);
    join.SetMatrix("Y", Rows({{10, 11, 12}}));
    join.Step();
    EXPECT_EQ(join.GetMatrix("Z"), x);
}

// An output the host cannot make room for keeps what the block showed before, not a mix of that
// and this step's values; with memory again the next step computes it in full.
TEST_F(ModelTest, OutputTheHostCannotMakeKeepsTheLastResult) {
    const struct {
        const char* plugin;
        const char* output;
        Matrix x;
        Matrix y;  // the join's second input; the smoother's output before the step
        Matrix before;
        Matrix computed;
    } cases[] = {
        {"smoothera", "Y", Rows({{10, 3}, {20, 6}, {30, 9}}), Rows({{0, 1}, {1, 2}}), Rows({{0, 1}, {1, 2}}),
         Rows({{10, 3}, {20, 4}, {30, 9.0 / 3.0 + (2.0 * 4.0) / 3.0}})},
        {"columnjoinb", "Z", Rows({{1, 2}, {3, 4}}), Rows({{0, 11, 12}, {0, 21, 22}}), Untouched,
         Rows({{1, 2, 11, 12}, {3, 4, 21, 22}})},
    };
    for (const auto& c : cases) {
        ModelBlock block(c.plugin);
        block.SetMatrix("X", c.x);
        block.SetMatrix("Y", c.y);
        if (std::string(c.output) != "Y") block.SetMatrix(c.output, c.before);
        Host::Instance().FailMatrixAllocation(1);
        block.Step();
        Host::Instance().FailMatrixAllocation(0);
        EXPECT_EQ(block.GetMatrix(c.output), c.before) << c.plugin;
        block.Step();
        EXPECT_EQ(block.GetMatrix(c.output), c.computed) << c.plugin;
    }
}

class MatrixSelectorTest : public ModelTest {};

TEST_F(MatrixSelectorTest, ZeroSelectsXAnythingElseY) {
    const Matrix x = Rows({{1, 2}});
    const Matrix y = Rows({{3}, {4}});
    const struct {
        int selector;
        Matrix z;
    } cases[] = {{0, x}, {1, y}, {-1, y}, {2147483647, y}, {-2147483647 - 1, y}};
    for (const auto& c : cases) {
        ModelBlock selector("selectorb", "sel" + std::to_string(c.selector));
        selector.SetMatrix("X", x);
        selector.SetMatrix("Y", y);
        selector.Set("Selector", c.selector);
        EXPECT_EQ(selector.Step(), BLOCK_RESULT_NONE);
        EXPECT_EQ(selector.GetMatrix("Z"), c.z) << "Selector " << c.selector;
    }
}

TEST_F(MatrixSelectorTest, SelectedMatrixWithoutDataLeavesZWithoutData) {
    // Either input may be the one without data; the other one has some, so a copy of the wrong
    // one shows.
    for (const int sel : {0, 1}) {
        ModelBlock selector("selectorb", "sel" + std::to_string(sel));
        selector.SetMatrix(sel == 0 ? "Y" : "X", Rows({{1}}));
        selector.SetMatrix("Z", Untouched);
        selector.Set("Selector", sel);
        selector.Step();
        EXPECT_EQ(selector.GetMatrix("Z"), std::nullopt) << "Selector " << sel;
    }
}

}  // namespace
