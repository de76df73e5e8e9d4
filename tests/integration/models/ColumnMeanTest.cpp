// The column mean, including the 0-row table whose 0/0 the older skeleton must absorb.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <optional>
#include <string>

#include "tests/integration/models/ModelBlock.h"

namespace {

class ColumnMeanTest : public ModelTest {};

TEST_F(ColumnMeanTest, MeanOfColumnOne) {
    const struct {
        const char* name;
        std::optional<Matrix> x;
        double mean;
    } cases[] = {
        {"three rows", Rows({{9, 1}, {9, 2}, {9, 6}}), 3},
        {"more columns", Rows({{0, -1, 100}, {0, 2, 100}}), 0.5},
        {"one column", Rows({{4}, {5}}), 0},
        {"no data keeps Mean", std::nullopt, 42},
    };
    for (const auto& c : cases) {
        ModelBlock mean("columnmeana", c.name);
        mean.Set("Mean", 42);
        if (c.x) mean.SetMatrix("X", *c.x);
        EXPECT_EQ(mean.Step(), BLOCK_RESULT_NONE);
        EXPECT_EQ(mean.Get("Mean"), c.mean) << c.name;
    }
}

// The host has unmasked the exceptions that 0/0 raises; the older skeleton masks them around
// the step, so the mean is a quiet NaN and the host's masks are back afterwards.
TEST_F(ColumnMeanTest, NoRowsGiveNaNWithoutATrap) {
    ModelBlock mean("columnmeana");
    mean.SetMatrix("X", Shape(0, 2));
    const int status = RunWithExceptionsUnmasked(FE_INVALID | FE_DIVBYZERO, [&] {
        mean.Step();
        int failures = std::isnan(mean.Get("Mean")) ? 0 : 1;
        if (fegetexcept() != (FE_INVALID | FE_DIVBYZERO)) failures |= 2;
        return failures;
    });
    EXPECT_EQ(status, 0) << "1: Mean is not NaN, 2: the host's masks changed";
}

}  // namespace
