// The half the calculators share, inside the test on a bare block of each calculator's
// deliverable: the model's own flags, which no deliverable shows, under calls the host may send.
#include <gtest/gtest.h>

#include <string>

#include "framework/FunctionHolders.h"
#include "plugins/evaluator7/Instance.h"
#include "plugins/tabulator9/Instance.h"
#include "tests/unit/calccore/BareModelBlock.h"

namespace {

struct SimpleCalc {
    using Plugin = evaluator7::Plugin;
    static constexpr const char* name = "evaluator7";
};
struct TableCalc {
    using Plugin = tabulator9::Plugin;
    static constexpr const char* name = "tabulator9";
};

template <class Calculator>
class CalculatorModelTest : public BareModelTest<typename Calculator::Plugin> {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        this->CreateBlock(Calculator::name);
        this->CheckStructure();
    }
    typename Calculator::Plugin& Model() const { return *this->ModelObject(); }
};

class CalculatorNames {
public:
    template <class T>
    static std::string GetName(int) {
        return T::name;
    }
};

using Calculators = ::testing::Types<TableCalc, SimpleCalc>;
TYPED_TEST_SUITE(CalculatorModelTest, Calculators, CalculatorNames);

// A function call that carries no propagation, not even a record, is tested against the busy flag
// alone: inside a running accept it is a ring; outside one it delivers nothing.
TYPED_TEST(CalculatorModelTest, ACallWithoutARecordIsARingOnlyInsideARunningAccept) {
    kivbcppFunction* acceptFunction = GlobalFunction(1);
    ASSERT_NE(acceptFunction, nullptr);
    FunctionCallRecord call{acceptFunction->id, nullptr};
    for (const int32_t busy : {0, 1}) {
        this->Model().AcceptBusy = busy;
        this->Model().LoopPending = 0;
        EXPECT_EQ(this->Send(BLOCK_EVENT_FUNCTION_CALL, &call), BLOCK_RESULT_NONE);
        EXPECT_EQ(this->Model().LoopPending, busy) << "busy " << busy;
        EXPECT_EQ(this->Model().AcceptBusy, busy);
    }
    this->Model().AcceptBusy = 0;
}

}  // namespace
