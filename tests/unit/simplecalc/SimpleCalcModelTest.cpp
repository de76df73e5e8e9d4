// The simple calculator's model inside the test: its stored inputs, the step with a function that
// throws, and the choice among the five cross-block functions, which a deliverable cannot show.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "framework/FunctionHolders.h"
#include "framework/HugeDouble.h"
#include "plugins/evaluator7/Instance.h"
#include "tests/BlockVariable.h"
#include "tests/unit/calccore/BareModelBlock.h"

namespace {

bool throwInFunction = false;

// The sum of the record, so that a test sees which inputs reached it; throws when asked to.
double SumOrThrow(const double* record) {
    if (throwInFunction) throw std::runtime_error("the model text failed");
    double sum = 0;
    for (int i = 0; i < evaluator7::ArgumentCount; ++i) sum += record[i];
    return sum;
}

}  // namespace

// evaluator7 with the test's function.
constexpr CalculatorInstance TestInstance = [] {
    CalculatorInstance instance = evaluator7::Instance;
    instance.mainFunction = SumOrThrow;
    return instance;
}();
using TestModel = CalculatorDeliverable<SimpleCalcModel, TestInstance>;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

class SimpleCalcModelTest : public BareModelTest<TestModel> {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        throwInFunction = false;
        CreateBlock("evaluator7");
    }
    SimpleCalcModel* Model() const { return ModelObject(); }
    void Set(const char* variable, double value) const { SetVariable<double>(*block_, variable, value); }
    double Get(const char* variable) const { return GetVariable<double>(*block_, variable); }
    void Step(std::initializer_list<std::pair<const char*, double>> inputs) {
        for (const auto& [name, value] : inputs) Set(name, value);
        SetVariable<uint8_t>(*block_, "Inputs_changed", 1);
        Send(BLOCK_EVENT_CALCULATE);
    }
    std::vector<double> Stored() const {
        const SimpleCalcModel* model = Model();
        return {model->StoredInputs, model->StoredInputs + evaluator7::ArgumentCount};
    }
};

// Doubles compared by their bits, so that a NaN and the marker are told apart.
std::vector<uint64_t> Bits(const std::vector<double>& values) {
    std::vector<uint64_t> bits;
    bits.reserve(values.size());
    for (double v : values) bits.push_back(std::bit_cast<uint64_t>(v));
    return bits;
}

TEST_F(SimpleCalcModelTest, AChangeStoresAllSixFunctionVariablesAndNeverTheSettings) {
    const double H = HugeDouble;
    EXPECT_EQ(Bits(Stored()), Bits({H, H, H, H, H, H, H, H, H}));
    Step({{"y", 1}, {"a", 2}, {"b", 3}, {"xmax", 4}, {"c", 5}, {"k", 6}, {"z91_1E100000_min", 7}});
    EXPECT_EQ(Bits(Stored()), Bits({1, 2, 3, 4, 5, 6, H, H, H}));
    // Only y changes; a NaN in a is no change of its own but is stored along with y's.
    Step({{"y", 8}, {"a", NaN}});
    EXPECT_EQ(Bits(Stored()), Bits({8, NaN, 3, 4, 5, 6, H, H, H}));
    // NaN to NaN is no change: nothing is stored.
    Step({{"y", 8}});
    EXPECT_EQ(Bits(Stored()), Bits({8, NaN, 3, 4, 5, 6, H, H, H}));
    // Nor is a number after the stored NaN: the copies stay until another input changes.
    Step({{"a", 9}});
    EXPECT_EQ(Bits(Stored()), Bits({8, NaN, 3, 4, 5, 6, H, H, H}));
    Step({{"b", 10}});
    EXPECT_EQ(Bits(Stored()), Bits({8, 9, 10, 4, 5, 6, H, H, H}));
    Send(BLOCK_EVENT_CALC_RESET);
    EXPECT_EQ(Bits(Stored()), Bits({H, H, H, H, H, H, H, H, H}));
}

TEST_F(SimpleCalcModelTest, TheRecordPutsTheSettingsFirstAndAThrowingFunctionGivesTheMarker) {
    const char* names[] = {
        "y", "a", "b", "xmax", "c", "k", "z91_1E100000_min", "z91_1E100000_max", "z91_1E100000_step"};
    for (int i = 0; i < 9; ++i) Set(names[i], 1 << i);
    Send(BLOCK_EVENT_CALCULATE);
    EXPECT_EQ(Get("Result"), 511);
    EXPECT_EQ(Model()->ArgumentRecord[0], 64) << "min";
    EXPECT_EQ(Model()->ArgumentRecord[3], 1) << "y";
    throwInFunction = true;
    Send(BLOCK_EVENT_CALCULATE);
    EXPECT_EQ(Get("Result"), HugeDouble);
    throwInFunction = false;
    Send(BLOCK_EVENT_CALCULATE);
    EXPECT_EQ(Get("Result"), 511) << "the next step evaluates again";
}

TEST_F(SimpleCalcModelTest, UntilTheStructureCheckTheInputsAreStoredWithoutHandles) {
    EXPECT_EQ(Model()->ParamHandles[0], nullptr) << "no structure check yet";
    Step({{"y", 1}});
    EXPECT_EQ(Stored()[0], 1);
    CheckStructure();
    for (int i = 0; i < evaluator7::ArgumentCount; ++i) EXPECT_NE(Model()->ParamHandles[i], nullptr) << i;
    // Checked again, the nine are registered anew.
    CheckStructure();
    EXPECT_EQ(Model()->transfer.paramCount, 9);
}

TEST_F(SimpleCalcModelTest, WhenTwoFunctionsShareAnIdTheEarlierOneAnswers) {
    CheckStructure();
    kivbcppFunction* isFuncSource = GlobalFunction(0);
    kivbcppFunction* acceptFunction = GlobalFunction(1);
    ASSERT_TRUE(isFuncSource != nullptr && acceptFunction != nullptr);
    const int32_t own = acceptFunction->id;
    acceptFunction->id = isFuncSource->id;
    FunctionCallRecord call{isFuncSource->id, nullptr};
    // IsFuncSource answers "done"; AcceptFunction would have answered "none".
    EXPECT_EQ(Send(BLOCK_EVENT_FUNCTION_CALL, &call), BLOCK_RESULT_DONE);
    acceptFunction->id = own;
}

TEST_F(SimpleCalcModelTest, CalculationStartRaisesStartAndTheStepNeverTouchesIt) {
    SetVariable<uint8_t>(*block_, "Start", 0);
    SetVariable<uint8_t>(*block_, "Ready", 7);
    Send(BLOCK_EVENT_CALCULATE);
    EXPECT_EQ(GetVariable<uint8_t>(*block_, "Start"), 0);
    Send(BLOCK_EVENT_CALC_START);
    EXPECT_EQ(GetVariable<uint8_t>(*block_, "Start"), 1);
    Send(BLOCK_EVENT_CALCULATE);
    EXPECT_EQ(GetVariable<uint8_t>(*block_, "Start"), 1);
    EXPECT_EQ(GetVariable<uint8_t>(*block_, "Ready"), 7);
}

}  // namespace
