// The swept-argument grid: point counts, point values, refusals and the walk over the points.
#include <limits>
#include <vector>

#include "framework/HugeDouble.h"
#include "models/TableCalc/Z91Parameter.h"
#include "tests/unit/support/HostMemoryTest.h"

namespace {

using GridTest = HostMemoryTest;

const double NaN = std::numeric_limits<double>::quiet_NaN();

std::vector<double> Values(const Z91_Parameter& p) {
    return std::vector<double>(p.values.data, p.values.data + p.values.count);
}

struct GridCase {
    const char* why;
    double min, max, step;
    // What Z91_GridPointCount returns, which is not always the number of values: where it gives
    // -1, Build still succeeds and leaves the single point 0.
    int32_t count;
    std::vector<double> values;
};

TEST_F(GridTest, BuildGivesTheCountAndValuesWithTheLastPointAtTheMaximum) {
    // With step 0.3, three full steps reach 0.9 and the remaining 0.1 is a third of a step, so 1
    // becomes a fifth point. With step 0.33 only 0.01 remains, about 0.03 of a step, so the fourth
    // point moves from 0.99 to 1. The values are compared exactly, so inner points are written as
    // products: adding the step repeatedly could round differently.
    const GridCase cases[] = {
        {"even steps", 0, 1, 0.25, 5, {0, 0.25, 0.5, 0.75, 1}},
        {"remainder above a tenth of the step adds a point", 0, 1, 0.3, 5, {0, 0.3, 2 * 0.3, 3 * 0.3, 1}},
        {"small remainder moves the last point onto max", 0, 1, 0.33, 4, {0, 0.33, 2 * 0.33, 1}},
        {"step equal to the range", 0, 1, 1, 2, {0, 1}},
        {"step beyond the range", 0, 1, 2, 2, {0, 1}},
        {"quotient rounded just below 1", 0.5, 0.7, 0.2, 2, {0.5, 0.7}},
        {"negative range", -3, -1, 0.5, 5, {-3, -2.5, -2, -1.5, -1}},
        {"max equal to min", 2, 2, 0.1, 1, {2}},
        {"max below min", 2, 1, 0.1, 1, {2}},
        {"step 0", 2, 3, 0, 1, {2}},
        {"negative step", 2, 3, -0.5, 1, {2}},
        {"max missing", 2, HugeDouble, 0.1, 1, {2}},
        {"step missing", 2, 3, HugeDouble, 1, {2}},
        {"max NaN", 2, NaN, 0.1, 1, {2}},
        {"step NaN", 2, 3, NaN, 1, {2}},
        {"min missing", HugeDouble, 3, 0.1, -1, {0}},
        {"min NaN", NaN, 3, 0.1, -1, {0}},
        {"quotient beyond 32 bits", 0, 1, 1e-10, -1, {0}},
        {"quotient of exactly 2^31 - 1", 0, 2147483647.0, 1, -1, {0}},
        {"infinite range", -std::numeric_limits<double>::infinity(), 0, 1, -1, {0}},
    };
    for (const GridCase& c : cases) {
        EXPECT_EQ(Z91_GridPointCount(c.min, c.max, c.step), c.count) << c.why;
        Z91_Parameter p;
        p.min = c.min;
        p.max = c.max;
        p.step = c.step;
        ASSERT_TRUE(p.Build()) << c.why;
        EXPECT_EQ(Values(p), c.values) << c.why;
        EXPECT_EQ(p.requested, static_cast<int32_t>(c.values.size())) << c.why;
    }
}

TEST_F(GridTest, FirstLastAndDeltaDescribeTheGrid) {
    const struct {
        double min, max, step;
        double first, last, delta;
    } cases[] = {
        {0, 1, 0.3, 0, 1, 0.3},
        {2, 2, 0.1, 2, 2, 1},
        {HugeDouble, 3, 0.1, 0, 0, 1},
    };
    // Wherever the grid shrinks to one point, first and last are equal and delta is 1, whatever
    // step was given.
    for (const auto& c : cases) {
        Z91_Parameter p;
        p.min = c.min;
        p.max = c.max;
        p.step = c.step;
        ASSERT_TRUE(p.Build());
        EXPECT_EQ(p.first, c.first);
        EXPECT_EQ(p.last, c.last);
        EXPECT_EQ(p.delta, c.delta);
    }
}

TEST_F(GridTest, ConstructionLeavesTheRangeMissing) {
    Z91_Parameter p;
    EXPECT_EQ(p.min, HugeDouble);
    EXPECT_EQ(p.max, HugeDouble);
    EXPECT_EQ(p.step, HugeDouble);
    EXPECT_EQ(p.values.data, nullptr);
    // A grid whose range was never set can still be built: the missing minimum gives the single
    // point 0.
    ASSERT_TRUE(p.Build());
    EXPECT_EQ(Values(p), (std::vector<double>{0}));
}

TEST_F(GridTest, AGridOf2To29PointsIsRefusedWithoutAllocating) {
    Z91_Parameter p;
    p.min = 0;
    p.max = 536870911.0;  // 2^29 - 1: 2^29 points
    p.step = 1;
    // Counting such a grid works; it is Build that refuses it. At 8 bytes each, 2^29 doubles take
    // 2^32 bytes, one more than an unsigned 32-bit size can express.
    ASSERT_EQ(Z91_GridPointCount(p.min, p.max, p.step), 536870912);
    // Taken before Build, so that an equal count afterwards proves the host was not even asked for
    // memory.
    const uint64_t allocations = host::MemoryLedger::Instance().AllocationCount();
    EXPECT_FALSE(p.Build());
    EXPECT_EQ(host::MemoryLedger::Instance().AllocationCount(), allocations);
    EXPECT_EQ(p.values.count, 0);
    EXPECT_EQ(p.requested, 0);
}

TEST_F(GridTest, AllocateAndClear) {
    Z91_Parameter p;
    // Zero and negative sizes count as success and leave no array, unlike the oversized request at
    // the end of this test.
    for (int32_t n : {0, -7}) {
        EXPECT_TRUE(p.Allocate(n)) << n;
        EXPECT_EQ(p.values.data, nullptr) << n;
        EXPECT_EQ(p.requested, 0) << n;
    }
    EXPECT_TRUE(p.Allocate(3));
    EXPECT_EQ(p.values.count, 3);
    EXPECT_EQ(p.requested, 3);
    p.Clear();
    EXPECT_EQ(p.values.data, nullptr);
    EXPECT_EQ(p.requested, 0);
    EXPECT_FALSE(p.Allocate(INT32_MAX));
}

TEST_F(GridTest, BuildFailsWhenTheHostHasNoMemory) {
    // The second value leaves the minimum missing. Even the one-point grid that results needs an
    // allocation, so it has to fail as well.
    for (double min : {0.0, HugeDouble}) {
        Z91_Parameter p;
        p.min = min;
        p.max = 1;
        p.step = 0.25;
        FailNextAllocation();
        EXPECT_FALSE(p.Build()) << min;
        EXPECT_EQ(p.values.count, 0) << min;
    }
}

TEST_F(GridTest, NextGridPointVisitsEveryPointThenWrapsToZero) {
    Z91_Parameter p;
    p.min = 0;
    p.max = 1;
    p.step = 0.5;
    ASSERT_TRUE(p.Build());
    // Three points take three calls: the index goes to 1, then to 2, and the third call returns it
    // to 0 and reports the end.
    p.index = 0;
    EXPECT_FALSE(NextGridPoint(&p, 1));
    EXPECT_EQ(p.index, 1);
    EXPECT_FALSE(NextGridPoint(&p, 1));
    EXPECT_TRUE(NextGridPoint(&p, 1));
    EXPECT_EQ(p.index, 0);
}

TEST_F(GridTest, NextGridPointRunsLikeAnOdometerFirstElementFastest) {
    Z91_Parameter grids[2];
    grids[0].min = 0;
    grids[0].max = 1;
    grids[0].step = 1;  // 2 points
    grids[1].min = 0;
    grids[1].max = 2;
    grids[1].step = 1;  // 3 points
    ASSERT_TRUE(grids[0].Build());
    ASSERT_TRUE(grids[1].Build());
    // The starting pair is entered by hand because the loop moves on before it records. The call
    // that wraps both indices returns true and ends the loop, so 0, 0 is not recorded twice and 2
    // * 3 = 6 pairs remain.
    std::vector<std::pair<int32_t, int32_t>> visited{{0, 0}};
    while (!NextGridPoint(grids, 2)) visited.emplace_back(grids[0].index, grids[1].index);
    EXPECT_EQ(visited, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}}));
    EXPECT_EQ(grids[0].index, 0);
    EXPECT_EQ(grids[1].index, 0);
}

TEST_F(GridTest, GridRange) {
    const struct {
        const char* why;
        double min, max, step;
        // A missing minimum gives 1 here, where Z91_GridPointCount gives -1. A missing step
        // becomes half the range: from 1 to 3 that is 1, which makes three points.
        int32_t count;
        double first, last, delta;
    } cases[] = {
        {"regular", 0, 1, 0.3, 5, 0, 1, 0.3},
        {"missing step halves the range", 1, 3, HugeDouble, 3, 1, 3, 1},
        {"missing step and max", 1, HugeDouble, HugeDouble, 1, 1, 1, 1},
        {"degenerate", 4, 4, 0.5, 1, 4, 4, 1},
        {"missing min", HugeDouble, 3, 0.5, 1, 0, 0, 1},
    };
    for (const auto& c : cases) {
        // No case expects -1 in these three, so an output that was left unwritten shows up.
        double first = -1;
        double last = -1;
        double delta = -1;
        EXPECT_EQ(Z91_GridRange(&first, &last, &delta, c.min, c.max, c.step), c.count) << c.why;
        EXPECT_EQ(first, c.first) << c.why;
        EXPECT_EQ(last, c.last) << c.why;
        EXPECT_EQ(delta, c.delta) << c.why;
    }
}

}  // namespace
