// An evaluator7 block through the host: its variable layout, the function it evaluates, and the
// events that create, check, call and destroy it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "host/BlockDescription.h"
#include "host/Ledger.h"
#include "tests/integration/simplecalc/SimpleCalcFixture.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Huge = 1.0e300;  // the host's no-value marker

TEST_F(SimpleCalcTest, TheBlockDescriptionKeepsTheHostsPackedLayout) {
    const host::BlockDescription& description = Plugin().Description();
    struct Expected {
        const char* name;
        const char* type;
        int offset;
    };
    const Expected layout[] = {{"Start", "S", 0},
                               {"Ready", "S", 1},
                               {"Reserved1", "H", 2},
                               {"Reserved2", "H", 4},
                               {"FuncIn", "C", 6},
                               {"FuncOut", "C", 7},
                               {"Result", "D", 8},
                               {"Inputs_changed", "S", 16},
                               {"y", "D", 17},
                               {"a", "D", 25},
                               {"b", "D", 33},
                               {"xmax", "D", 41},
                               {"c", "D", 49},
                               {"k", "D", 57},
                               {"z91_1E100000_min", "D", 65},
                               {"z91_1E100000_max", "D", 73},
                               {"z91_1E100000_step", "D", 81}};
    ASSERT_EQ(description.variables.size(), std::size(layout));
    const std::vector<int> offsets = description.Offsets();
    for (std::size_t i = 0; i < std::size(layout); ++i) {
        EXPECT_EQ(description.variables[i].name, layout[i].name) << i;
        EXPECT_EQ(description.variables[i].type, layout[i].type) << i;
        EXPECT_EQ(offsets[i], layout[i].offset) << layout[i].name;
    }
    EXPECT_EQ(description.AreaSize(), 89);
    EXPECT_EQ(description.Signature(), "{SSHHCCDSDDDDDDDDD}");
    EXPECT_EQ(description.modelFile, "$DLL$\\Z91_FCalc7.mdl");
}

struct EvaluationCase {
    const char* name;
    double inputs[9];  // min, max, step, y, a, b, xmax, c, k
    double expected;
    double tolerance;  // 0: exactly
};

void PrintTo(const EvaluationCase& c, std::ostream* os) {
    *os << c.name;
}

class EvaluationTest : public SimpleCalcTest, public ::testing::WithParamInterface<EvaluationCase> {};

TEST_P(EvaluationTest, ResultIsTheFunctionOfTheInputsAtEveryStep) {
    host::HostBlock& calc = Evaluator("calc");
    SetInputs(calc, GetParam().inputs);
    // The same value on every step, whether or not the inputs are flagged as changed.
    for (uint8_t changed : {0, 1, 0}) {
        SetVariable<uint8_t>(calc, "Inputs_changed", changed);
        Send(calc, BLOCK_EVENT_CALCULATE);
        if (GetParam().tolerance == 0)
            EXPECT_EQ(GetVariable<double>(calc, "Result"), GetParam().expected);
        else
            EXPECT_NEAR(GetVariable<double>(calc, "Result"), GetParam().expected, GetParam().tolerance);
    }
    EXPECT_EQ(GetVariable<uint8_t>(calc, "Start"), 0) << "a step never raises Start";
}

// The step leaves the fewest intervals when it is the no-value marker: Simpson's rule on m = 2.
INSTANTIATE_TEST_SUITE_P(
    Table, EvaluationTest,
    ::testing::Values(EvaluationCase{"Integral", {0, 2, 0.125, 0.5, 1, 2, 1, 0, 0.5}, -0.11979166666615, 1e-9},
                      EvaluationCase{"SwappedLimits", {2, 0, 0.125, 0.5, 1, 2, 1, 0, 0.5}, 0.11979166666615, 1e-9},
                      EvaluationCase{"MarkerStep", {0, 2, Huge, 0.5, 1, 2, 1, 0, 0.5}, 1.0 / 24, 1e-9},
                      EvaluationCase{"MarkerLimit", {0, Huge, 0.125, 0.5, 1, 2, 1, 0, 0.5}, Huge, 0},
                      EvaluationCase{"Ramp", {0, 1, 0.25, 0, 0, 0, 2, 0, 1}, 0.24999999999740, 1e-9},
                      EvaluationCase{"ModelTextDefaults", {0, 100, 0.125, 0, 0, 0, 1, 0, 0}, 0.0, 0}),
    [](const ::testing::TestParamInfo<EvaluationCase>& c) { return std::string(c.param.name); });

TEST_F(SimpleCalcTest, ANaNVariableGivesNaN) {
    host::HostBlock& calc = Evaluator("calc");
    SetInputs(calc, {0, 100, 0.125, NaN, 0, 0, 1, 0, 0});
    Send(calc, BLOCK_EVENT_CALCULATE);
    // The function is undefined everywhere: its first sample, a NaN, is the integral's result.
    EXPECT_TRUE(std::isnan(GetVariable<double>(calc, "Result")));
}

TEST_F(SimpleCalcTest, TheStructureCheckAcceptsOnlyItsOwnSignature) {
    host::HostBlock& calc = Evaluator("calc");
    host::CallLog::Instance().Clear();
    for (const char* other : {"{SSHHCCDSDDDDDDDDDD}", "{SSHHCCDSDDDDDDDD}", "{SSHHCCDSDDDDDDDDI}", ""}) {
        std::string text = other;
        EXPECT_EQ(Send(calc, BLOCK_EVENT_CHECK_VARIABLES, text.data()), BLOCK_RESULT_MISMATCH) << other;
    }
    // A refused structure registers nothing.
    EXPECT_TRUE(Calls("kivRegisterUserName").empty());
    std::string own = "{SSHHCCDSDDDDDDDDD}";
    EXPECT_EQ(Send(calc, BLOCK_EVENT_CHECK_VARIABLES, own.data()), BLOCK_RESULT_NONE);
    EXPECT_EQ(Calls("kivRegisterUserName").size(), 9u);
}

TEST_F(SimpleCalcTest, InitialisationSetsTheFlagsAndTheFirstStoredInputsCountAsUnseen) {
    host::HostBlock& calc = Evaluator("calc");
    EXPECT_EQ(calc.record.flags & (BLOCK_FLAG_BIT9 | BLOCK_FLAG_BIT10 | BLOCK_FLAG_BIT24),
              BLOCK_FLAG_BIT9 | BLOCK_FLAG_BIT10 | BLOCK_FLAG_BIT24);
    EXPECT_NE(calc.record.modelObject, nullptr);

    // The stored copies are the no-value marker: at the first flagged step every linked function
    // variable that holds another value is offered to the receiver, in table order, and the one
    // that holds the marker is not.
    const char* variables[] = {"y", "a", "b", "xmax", "c", "k"};
    const double values[] = {1, Huge, 2, 3, 4, 5};
    host::HostBlock& receiver = Evaluator("receiver");
    Link(calc, "FuncOut", receiver, "FuncIn");
    for (int i = 0; i < 6; ++i) {
        Link(Feeder(std::string("feed_") + variables[i]), "Source", calc, variables[i]);
        SetVariable<double>(calc, variables[i], values[i]);
        SetVariable<double>(receiver, variables[i], -1);
    }
    host::Host::Instance().ScanAllLinks();
    SetVariable<uint8_t>(calc, "Inputs_changed", 1);
    host::CallLog::Instance().Clear();
    Send(calc, BLOCK_EVENT_CALCULATE);
    EXPECT_EQ(CalledBlocks(), std::vector<KivHandle>(5, receiver.handle));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(GetVariable<double>(receiver, variables[i]), i == 1 ? -1 : values[i]) << variables[i];
}

// Host allocations at initialisation (the block-text copy, the tool's request) may fail one by
// one: the block still works, and gives back everything it holds.
TEST_F(SimpleCalcTest, FailedHostAllocationsAtInitialisationLeaveAWorkingBlock) {
    for (std::uint64_t nth = 1; nth <= 4; ++nth) {
        host::MemoryLedger::Instance().FailAllocation(nth);
        host::HostBlock& calc = Evaluator("calc" + std::to_string(nth));
        host::MemoryLedger::Instance().FailAllocation(0);
        SetInputs(calc, {0, 2, 0.125, 0.5, 1, 2, 1, 0, 0.5});
        Send(calc, BLOCK_EVENT_CALCULATE);
        EXPECT_NEAR(GetVariable<double>(calc, "Result"), -0.11979166666615, 1e-9) << nth;
        host::Host::Instance().DestroyBlock(calc.handle);
    }
}

TEST_F(SimpleCalcTest, CleanUpAndUnloadGiveBackEveryHostAllocation) {
    const std::size_t before = host::MemoryLedger::Instance().LiveCount();
    {
        host::HostBlock& a = Evaluator("a");
        host::HostBlock& b = Evaluator("b");
        Link(a, "FuncOut", b, "FuncIn");
        SetVariable<uint8_t>(a, "Inputs_changed", 1);
        Send(a, BLOCK_EVENT_CALCULATE);
        host::Host::Instance().DestroyAllBlocks();
    }
    host::Host::Instance().UnloadPlugin(Plugin());
    EXPECT_EQ(host::MemoryLedger::Instance().LiveCount(), before);
    // Loaded again, it works as before.
    host::HostBlock& again = Evaluator("again");
    SetInputs(again, {0, 1, 0.25, 0, 0, 0, 2, 0, 1});
    Send(again, BLOCK_EVENT_CALCULATE);
    EXPECT_NEAR(GetVariable<double>(again, "Result"), 0.24999999999740, 1e-9);
}

}  // namespace
