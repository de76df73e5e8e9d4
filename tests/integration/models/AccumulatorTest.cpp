// The bounded accumulator on both generations: initialisation, Step, Reset and the limit, NaNs
// included.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/integration/models/ModelBlock.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The outputs after one step; Step and Reset are expected back at 0 after every step.
struct After {
    Inputs inputs;
    double value;
    double state;
    int ready;
    int changed;
};

struct Script {
    const char* name;
    Inputs initial;
    std::vector<After> steps;
};

// Every script starts from a new block with Ready 1 and Changed 0, so that the steps show when
// the model clears Ready and raises Changed.
const Script Scripts[] = {
    {"FirstStepInitialisesWithoutChange", {{"InitialValue", 5}, {"Limit", 10}}, {{{}, 5, 1, 1, 0}, {{}, 5, 1, 1, 0}}},
    {"StepsPastTheLimit",
     {{"InitialValue", 0}, {"Limit", 2}, {"Increment", 1}},
     {{{}, 0, 1, 1, 0},
      {{{"Step", 1}}, 1, 1, 1, 1},
      {{{"Step", 1}}, 2, 1, 1, 1},  // equal to the limit is not over it
      {{{"Step", 1}}, 3, 2, 0, 1},
      {{{"Step", 1}}, 4, 2, 0, 1},
      {{}, 4, 2, 0, 1}}},
    {"BackUnderTheLimitStaysOverUntilReset",
     {{"InitialValue", 3}, {"Limit", 2}, {"Increment", -2}},
     {{{}, 3, 2, 0, 0},
      {{{"Step", 1}}, 1, 2, 0, 1},
      {{{"Ready", 1}, {"Reset", 1}}, 3, 2, 0, 1},
      {{{"Ready", 1}, {"InitialValue", 0}, {"Reset", 1}}, 0, 1, 1, 1}}},
    {"ResetAndStepTogetherLoseTheIncrement",
     {{"InitialValue", 1}, {"Limit", 10}, {"Increment", 4}, {"Value", 7}, {"State", 1}},
     {{{{"Step", 1}, {"Reset", 1}}, 1, 1, 1, 1}}},
    {"NaNLimitIsAlwaysOver",
     {{"InitialValue", 0}, {"Limit", NaN}, {"Increment", 1}},
     {{{}, 0, 2, 0, 0}, {{{"Ready", 1}, {"Reset", 1}}, 0, 2, 0, 1}, {{{"Ready", 1}, {"Step", 1}}, 1, 2, 0, 1}}},
    {"NaNStateInitialises", {{"InitialValue", 6}, {"Limit", 10}, {"Value", 9}, {"State", NaN}}, {{{}, 6, 1, 1, 0}}},
    {"NegativeZeroStateInitialises",
     {{"InitialValue", 6}, {"Limit", 10}, {"Value", 9}, {"State", -0.0}},
     {{{}, 6, 1, 1, 0}}},
    {"NaNValueIsOver",
     {{"InitialValue", 0}, {"Limit", 10}, {"Increment", NaN}, {"State", 1}},
     {{{{"Step", 1}}, NaN, 2, 0, 1}}},
};

struct AccumulatorCase {
    const char* plugin;
    Script script;
};

void PrintTo(const AccumulatorCase& c, std::ostream* os) {
    *os << c.plugin << " " << c.script.name;
}

std::vector<AccumulatorCase> AllCases() {
    std::vector<AccumulatorCase> cases;
    for (const char* plugin : {"accumulatorb", "accumulatora"})
        for (const Script& s : Scripts) cases.push_back({plugin, s});
    return cases;
}

bool SameDouble(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

class AccumulatorTest : public ModelTest, public ::testing::WithParamInterface<AccumulatorCase> {};

TEST_P(AccumulatorTest, FollowsItsScript) {
    const Script& script = GetParam().script;
    ModelBlock acc(GetParam().plugin);
    acc.Set("Ready", 1);
    Apply(acc, script.initial);
    for (std::size_t i = 0; i < script.steps.size(); ++i) {
        const After& after = script.steps[i];
        Apply(acc, after.inputs);
        EXPECT_EQ(acc.Step(), BLOCK_RESULT_NONE);
        EXPECT_PRED2(SameDouble, acc.Get("Value"), after.value) << "step " << i + 1;
        EXPECT_PRED2(SameDouble, acc.Get("State"), after.state) << "step " << i + 1;
        EXPECT_EQ(acc.Get("Ready"), after.ready) << "step " << i + 1;
        EXPECT_EQ(acc.Get("Changed"), after.changed) << "step " << i + 1;
        EXPECT_EQ(acc.Get("Step"), 0) << "step " << i + 1;
        EXPECT_EQ(acc.Get("Reset"), 0) << "step " << i + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, AccumulatorTest, ::testing::ValuesIn(AllCases()),
                         [](const auto& p) { return std::string(p.param.plugin) + "_" + p.param.script.name; });

// The newer generation runs under the host's floating-point masks: a NaN limit must not trap
// even when the host has unmasked "invalid".
TEST_F(ModelTest, NewerAccumulatorComparesNaNQuietlyUnderUnmaskedExceptions) {
    ModelBlock acc("accumulatorb");
    acc.Set("State", 1);
    acc.Set("Limit", NaN);
    const int status = RunWithExceptionsUnmasked(FE_INVALID, [&] {
        acc.Step();
        return acc.Get("State") == 2.0 ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
