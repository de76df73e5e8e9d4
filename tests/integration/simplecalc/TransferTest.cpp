// evaluator7 blocks exchanging parameter values and functions through the host: what the step
// offers and to whom, and the function-call handlers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "abi/CrossBlockFunctions.h"
#include "abi/HostMeanings.h"
#include "abi/TransferRecords.h"
#include "host/ServicesCalc.h"
#include "host/ServicesModels.h"
#include "tests/integration/simplecalc/SimpleCalcFixture.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Huge = 1.0e300;

// A sender whose y and b are fed by links, with two receivers on its function output.
class ParameterTest : public SimpleCalcTest {
protected:
    void SetUp() override {
        SimpleCalcTest::SetUp();
        sender_ = &Evaluator("sender");
        first_ = &Evaluator("first");
        second_ = &Evaluator("second");
        Link(Feeder("feedY"), "Source", *sender_, "y");
        Link(Feeder("feedB"), "Source", *sender_, "b");
        Link(*sender_, "FuncOut", *first_, "FuncIn");
        Link(*sender_, "FuncOut", *second_, "FuncIn");
    }

    host::HostBlock* sender_ = nullptr;
    host::HostBlock* first_ = nullptr;
    host::HostBlock* second_ = nullptr;
};

struct Step {
    double y;
    double b;
    double a;  // never linked: never sent
    uint8_t changed;
    bool reset;           // a calculation reset before the step
    int sends;            // values offered to each receiver at this step
    uint8_t started = 1;  // a receiver raises Start only for a value that differs from its own
};

struct ParameterCase {
    const char* name;
    std::vector<Step> steps;
    double y;  // what the receivers hold at the end
    double b;
};

void PrintTo(const ParameterCase& c, std::ostream* os) {
    *os << c.name;
}

class ParameterCaseTest : public ParameterTest, public ::testing::WithParamInterface<ParameterCase> {};

TEST_P(ParameterCaseTest, AFlaggedStepOffersEachChangedLinkedInputOnce) {
    for (host::HostBlock* receiver : {first_, second_}) {
        SetVariable<double>(*receiver, "y", -1);
        SetVariable<double>(*receiver, "b", -1);
    }
    int n = 0;
    for (const Step& step : GetParam().steps) {
        ++n;
        if (step.reset) Send(*sender_, BLOCK_EVENT_CALC_RESET);
        SetVariable<double>(*sender_, "y", step.y);
        SetVariable<double>(*sender_, "b", step.b);
        SetVariable<double>(*sender_, "a", step.a);
        SetVariable<uint8_t>(*sender_, "Inputs_changed", step.changed);
        for (host::HostBlock* receiver : {first_, second_}) SetVariable<uint8_t>(*receiver, "Start", 0);
        host::CallLog::Instance().Clear();
        Send(*sender_, BLOCK_EVENT_CALCULATE);

        EXPECT_EQ(GetVariable<uint8_t>(*sender_, "Inputs_changed"), 0) << "step " << n;
        std::vector<KivHandle> expected;
        for (int i = 0; i < step.sends; ++i) expected.insert(expected.end(), {first_->handle, second_->handle});
        EXPECT_EQ(CalledBlocks(), expected) << "step " << n;
        for (host::HostBlock* receiver : {first_, second_})
            EXPECT_EQ(GetVariable<uint8_t>(*receiver, "Start"), step.sends > 0 ? step.started : 0)
                << receiver->name << " step " << n;
    }
    for (host::HostBlock* receiver : {first_, second_}) {
        EXPECT_EQ(GetVariable<double>(*receiver, "y"), GetParam().y) << receiver->name;
        EXPECT_EQ(GetVariable<double>(*receiver, "b"), GetParam().b) << receiver->name;
        EXPECT_EQ(GetVariable<double>(*receiver, "a"), 0.0) << receiver->name;
    }
}

// Before the first flagged step (and after a reset) the stored copies are the no-value marker.
INSTANTIATE_TEST_SUITE_P(
    Steps, ParameterCaseTest,
    ::testing::Values(
        ParameterCase{"FirstFlaggedStepOffersEveryValueButTheMarker", {{0.5, Huge, 3, 1, false, 1}}, 0.5, -1},
        ParameterCase{
            "ChangesWithoutTheFlagAreNotOffered", {{0.5, 2, 3, 0, false, 0}, {0.75, 2, 3, 0, false, 0}}, -1, -1},
        ParameterCase{
            "UnchangedValuesAreNotOfferedAgain", {{0.5, 2, 3, 1, false, 2}, {0.5, 2, 4, 1, false, 0}}, 0.5, 2},
        ParameterCase{"BothChangedInOneStep", {{0.5, 2, 3, 1, false, 2}, {0.25, 1, 3, 1, false, 2}}, 0.25, 1},
        ParameterCase{"ANaNIsNoChange", {{0.5, 2, 3, 1, false, 2}, {NaN, 2, 3, 1, false, 0}}, 0.5, 2},
        ParameterCase{"NegativeZeroEqualsZero", {{0.0, 2, 3, 1, false, 2}, {-0.0, 2, 3, 1, false, 0}}, 0.0, 2},
        // A NaN stored along with another input's change hides the numbers that follow until
        // another input changes and the copies are replaced.
        ParameterCase{"ANumberAfterAStoredNaNIsNoChange",
                      {{0.5, 2, 3, 1, false, 2},
                       {NaN, 1, 3, 1, false, 1},
                       {0.75, 1, 3, 1, false, 0},
                       {0.75, 3, 3, 1, false, 1},
                       {0.25, 3, 3, 1, false, 1}},
                      0.25,
                      3},
        ParameterCase{"AResetReplacesAStoredNaN",
                      {{0.5, 2, 3, 1, false, 2}, {NaN, 1, 3, 1, false, 1}, {0.75, 1, 3, 1, true, 2}},
                      0.75,
                      1},
        ParameterCase{"AResetOffersTheValuesAgain", {{0.5, 2, 3, 1, false, 2}, {0.5, 2, 3, 1, true, 2, 0}}, 0.5, 2},
        ParameterCase{"TheMarkerAfterAResetIsNoChange", {{Huge, Huge, 3, 1, true, 0}}, -1, -1}),
    [](const ::testing::TestParamInfo<ParameterCase>& c) { return std::string(c.param.name); });

// y comes before b in the table, so it is offered first: first's own y is linked, so first ignores
// it, while it takes b and passes it on to third, whom the sender calls once it has offered b.
TEST_F(ParameterTest, TwoInputsChangedInOneStepAreOfferedInTableOrder) {
    host::HostBlock& third = Evaluator("third");
    Link(Feeder("feedFirst"), "Source", *first_, "y");
    Link(*first_, "FuncOut", third, "FuncIn");
    host::Host::Instance().ScanAllLinks();
    SetVariable<double>(*sender_, "y", 0.5);
    SetVariable<double>(*sender_, "b", 2);
    SetVariable<uint8_t>(*sender_, "Inputs_changed", 1);
    host::CallLog::Instance().Clear();
    Send(*sender_, BLOCK_EVENT_CALCULATE);
    EXPECT_EQ(CalledBlocks(),
              (std::vector<KivHandle>{first_->handle, second_->handle, first_->handle, second_->handle, third.handle}));
    EXPECT_EQ(GetVariable<double>(third, "b"), 2);
    EXPECT_EQ(GetVariable<double>(third, "y"), 0.0);
}

TEST_F(ParameterTest, AReceiverPassesTheValueOnAndEachBlockIsCalledOnce) {
    host::HostBlock& third = Evaluator("third");
    Link(*first_, "FuncOut", third, "FuncIn");
    SetVariable<double>(*sender_, "y", 0.5);
    SetVariable<double>(*sender_, "b", Huge);
    SetVariable<uint8_t>(*sender_, "Inputs_changed", 1);
    host::CallLog::Instance().Clear();
    Send(*sender_, BLOCK_EVENT_CALCULATE);
    // Level by level: both receivers of the sender, then the receiver of the first.
    EXPECT_EQ(CalledBlocks(), (std::vector<KivHandle>{first_->handle, second_->handle, third.handle}));
    EXPECT_EQ(GetVariable<double>(third, "y"), 0.5);
    EXPECT_EQ(GetVariable<uint8_t>(third, "Start"), 1);
}

TEST_F(ParameterTest, TheReceiverAnswersWhichOfItsParametersAreLinked) {
    host::Host& host = host::Host::Instance();
    const int32_t names = host.RegisterUserNameSet("QEV.Z91.FuncParamNames");
    int32_t nameIds[] = {host.RegisterUserName(names, "y"), host.RegisterUserName(names, "a")};
    int32_t subIds[] = {0, 0};
    int32_t results[] = {0, 0};
    IsParameterTransferredWithFuncRecord record{sizeof record, 0, 2, nameIds, subIds, results, sender_->handle};
    FunctionCallRecord call{host.RegisterFunction(CrossBlockFunctionNames[3]), &record};
    EXPECT_EQ(Send(*sender_, BLOCK_EVENT_FUNCTION_CALL, &call), BLOCK_RESULT_NONE);
    // y is fed by a link at the asking block itself; a is open.
    EXPECT_EQ(results[0], 2);
    EXPECT_EQ(results[1], 0);
}

class FunctionTest : public SimpleCalcTest {
protected:
    static std::vector<std::string> RebuiltFiles() {
        std::vector<std::string> files;
        for (const host::HostCommand& command : host::ExecutedCommands()) files.push_back(command.name);
        return files;
    }
    host::HostBlock& Relay(const std::string& name) {
        host::Host& host = host::Host::Instance();
        host::HostBlock& block = host.CreateBlock(host.LoadPlugin(std::string(KIV_PLUGIN_DIR) + "/relay.so"), name);
        host::SetBlockModel(block.handle, {block.handle, ModelFile(block).string(), block.handle});
        host::SetModelModule(block.handle, "module " + name, "");
        return block;
    }
};

TEST_F(FunctionTest, AReceivedFunctionIsWrittenToTheModelFilePassedOnAndStartsTheBlock) {
    host::HostBlock& source = Relay("source");
    host::HostBlock& first = Evaluator("first");
    host::HostBlock& second = Evaluator("second");
    Link(source, "FuncOut", first, "FuncIn");
    Link(first, "FuncOut", second, "FuncIn");
    SetVariable<int32_t>(source, "Function", 7);
    for (host::HostBlock* block : {&first, &second}) SetVariable<uint8_t>(*block, "Start", 0);

    Send(source, BLOCK_EVENT_SEND_FUNCTION);
    for (host::HostBlock* block : {&first, &second}) {
        EXPECT_EQ(ModelText(*block), "relay function 7") << block->name;
        EXPECT_EQ(GetVariable<uint8_t>(*block, "Start"), 1) << block->name;
    }
    EXPECT_EQ(RebuiltFiles(), (std::vector<std::string>{ModelFile(first).string(), ModelFile(second).string()}));

    // Sources feed first and second: neither sends a function of its own.
    host::HostBlock& third = Evaluator("third");
    Link(second, "FuncOut", third, "FuncIn");
    const std::string thirdBefore = ReadText(ModelFile(third));
    host::ForgetExecutedCommands();
    for (host::HostBlock* block : {&first, &second}) Send(*block, BLOCK_EVENT_SEND_FUNCTION);
    EXPECT_EQ(ReadText(ModelFile(third)), thirdBefore);
    EXPECT_TRUE(RebuiltFiles().empty());
    // Without a source, second passes on the function it received.
    host::Host::Instance().RemoveLink(second.handle, *second.description.Find("FuncIn"));
    Send(second, BLOCK_EVENT_SEND_FUNCTION);
    EXPECT_EQ(ModelText(third), "relay function 7");
}

}  // namespace
