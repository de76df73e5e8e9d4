// Both calculators as the host loads them, answering the cross-block calls of the exchange: what a
// call answers, whom a block passes a function on to, the guards against a call that comes back
// into a block still handling one, and the questions about linked parameters that climb and
// descend the function links.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "abi/CrossBlockFunctions.h"
#include "abi/TransferRecords.h"
#include "host/CallLog.h"
#include "host/Host.h"
#include "host/ServicesModels.h"
#include "tests/integration/calccore/CalculatorFixture.h"

namespace {

class CalculatorCallsTest : public CalculatorTest {
protected:
    static int32_t FunctionId(int n) { return host::Host::Instance().RegisterFunction(CrossBlockFunctionNames[n]); }
    static int32_t NameId(const char* name) {
        host::Host& host = host::Host::Instance();
        return host.RegisterUserName(host.RegisterUserNameSet("QEV.Z91.FuncParamNames"), name);
    }
    static int32_t Call(host::HostBlock& block, int n, void* record) {
        FunctionCallRecord call{FunctionId(n), record};
        return host::Host::Instance().SendEvent(block, BLOCK_EVENT_FUNCTION_CALL, &call);
    }
    // A function as a block sends it, in a record of the given size (28: without a propagation).
    static int32_t SendFunction(host::HostBlock& block, const char* text, int32_t size) {
        char* texts[] = {const_cast<char*>(text)};
        AcceptFunctionRecord record{size, 0, texts, 1, 0, 0, -1, nullptr};
        return Call(block, 1, &record);
    }
    static KivHandle LoopReporter() {
        const auto& boxes = host::Host::Instance().MessageBoxes();
        return boxes.size() == 1 ? boxes[0].eventBlock : -1;
    }
};

constexpr char Received[] = "relay function 7";

// The answer stays "none" whether the function was taken or not; a record without a propagation
// makes the receiver the first sender of a new one, which serves its receivers level by level.
TEST_P(CalculatorCallsTest, AFunctionWithoutAPropagationIsTakenAndPassedOnBreadthFirst) {
    host::HostBlock& calc = Calc("calc");
    host::HostBlock& first = Relay("first");
    host::HostBlock& second = Relay("second");
    host::HostBlock& behindFirst = Relay("behindFirst");
    Link(calc, "FuncOut", first, "FuncIn");
    Link(calc, "FuncOut", second, "FuncIn");
    Link(first, "FuncOut", behindFirst, "FuncIn");
    host::Host::Instance().ScanAllLinks();

    EXPECT_EQ(SendFunction(calc, Received, 28), BLOCK_RESULT_NONE);
    for (host::HostBlock* relay : {&first, &second, &behindFirst})
        EXPECT_EQ(GetVariable<int32_t>(*relay, "Accepts"), 1);
    // Called directly, the first receiver would have served the block behind it before the second.
    EXPECT_LT(GetVariable<int32_t>(first, "Order"), GetVariable<int32_t>(second, "Order"));
    EXPECT_LT(GetVariable<int32_t>(second, "Order"), GetVariable<int32_t>(behindFirst, "Order"));
    EXPECT_TRUE(host::Host::Instance().MessageBoxes().empty());
}

TEST_P(CalculatorCallsTest, AFunctionForABlockWithoutReceiversGoesNowhere) {
    host::HostBlock& calc = Calc("calc");
    host::Host::Instance().ScanAllLinks();
    host::CallLog::Instance().Clear();
    EXPECT_EQ(SendFunction(calc, Received, 32), BLOCK_RESULT_NONE);
    host::Host::Instance().SendEvent(calc, BLOCK_EVENT_SEND_FUNCTION);
    EXPECT_TRUE(CalledBlocks().empty());
    EXPECT_TRUE(host::Host::Instance().MessageBoxes().empty());
}

// A function that a block passes on without a propagation comes back round a ring while the block
// is still taking it: the block itself reports the loop, and nobody takes the function twice.
TEST_P(CalculatorCallsTest, AFunctionThatComesBackWhileTheBlockTakesItIsALoop) {
    host::HostBlock& a = Calc("a");
    host::HostBlock& b = Calc("b");
    Link(a, "FuncOut", b, "FuncIn");
    Link(b, "FuncOut", a, "FuncIn");
    host::Host::Instance().ScanAllLinks();
    host::CallLog::Instance().Clear();
    SendFunction(a, Received, 28);
    EXPECT_EQ(CalledBlocks(), (std::vector<KivHandle>{b.handle, a.handle}));
    host::Host::Instance().ScanAllLinks();
    EXPECT_EQ(LoopReporter(), a.handle);
}

// A record without a transfer id or a queue is passed on by direct calls: round a ring it reaches
// the block that is still taking it, which lets it go.
TEST_P(CalculatorCallsTest, AParameterThatComesBackWhileTheBlockTakesItIsLetGo) {
    host::HostBlock& a = Calc("a");
    host::HostBlock& b = Calc("b");
    Link(a, "FuncOut", b, "FuncIn");
    Link(b, "FuncOut", a, "FuncIn");
    host::Host::Instance().ScanAllLinks();
    for (host::HostBlock* block : {&a, &b}) SetVariable<uint8_t>(*block, "Start", 0);
    double value = 5.0;
    AcceptParameterRecord record{};
    record.size = static_cast<int32_t>(offsetof(AcceptParameterRecord, receiverTag) + sizeof(int32_t));
    record.nameId = NameId("a");
    record.value = &value;
    record.kind = ParamKindDouble;
    record.receiverTag = -1;
    host::CallLog::Instance().Clear();
    EXPECT_EQ(Call(a, 2, &record), BLOCK_RESULT_NONE);
    EXPECT_EQ(CalledBlocks(), (std::vector<KivHandle>{b.handle, a.handle}));
    for (host::HostBlock* block : {&a, &b}) {
        EXPECT_EQ(GetVariable<double>(*block, "a"), 5.0) << block->name;
        EXPECT_EQ(GetVariable<uint8_t>(*block, "Start"), 1) << block->name;
    }
}

// The question climbs the function links: a parameter linked at the asking block answers 2, one
// linked at a block further up 1, and one linked nowhere stays open.
TEST_P(CalculatorCallsTest, WhetherAParameterArrivesWithTheFunctionIsAnsweredUpTheChain) {
    host::HostBlock& up = Calc("up");
    host::HostBlock& down = Calc("down");
    Link(up, "FuncOut", down, "FuncIn");
    Link(Bare("feedUp"), "Source", up, "a");
    Link(Bare("feedDown"), "Source", down, "b");
    host::Host::Instance().ScanAllLinks();
    int32_t nameIds[] = {NameId("a"), NameId("b"), NameId("c")};
    int32_t subIds[] = {0, 0, 0};
    int32_t results[] = {0, 0, 0};
    IsParameterTransferredWithFuncRecord record{sizeof record, FunctionId(3), 3, nameIds, subIds, results, down.handle};
    host::CallLog::Instance().Clear();
    EXPECT_EQ(Call(down, 3, &record), BLOCK_RESULT_NONE);
    EXPECT_EQ(results[0], 1);
    EXPECT_EQ(results[1], 2);
    EXPECT_EQ(results[2], 0);
    EXPECT_EQ(CalledBlocks(), std::vector<KivHandle>{up.handle}) << "up has no function source to ask";

    // Nothing open on arrival: the question goes no further.
    host::CallLog::Instance().Clear();
    record.count = 2;
    Call(down, 3, &record);
    EXPECT_TRUE(CalledBlocks().empty());
}

struct Report {
    int32_t nameId, subId, direct;
    KivHandle block;
    bool operator==(const Report&) const = default;
};

void PrintTo(const Report& r, std::ostream* os) {
    *os << "{name " << r.nameId << ", sub " << r.subId << ", direct " << r.direct << ", block " << r.block << "}";
}

void Collect(void* context, int32_t nameId, int32_t subId, int32_t direct, KivHandle block) {
    static_cast<std::vector<Report>*>(context)->push_back({nameId, subId, direct, block});
}

// Phase 0 asks the asking block which outputs feed its linked parameters; phase 1 has every block
// with a linked parameter send a query down its receivers, and the asking block learns from it,
// at a parameter of its own that no link feeds, which block supplies the value.
TEST_P(CalculatorCallsTest, TheCheckOfTransferredParametersReportsDirectFeedsThenSuppliers) {
    host::HostBlock& asking = Calc("asking");
    host::HostBlock& supplier = Calc("supplier");
    host::HostBlock& feedA = Bare("feedA");
    Link(feedA, "Source", asking, "a");
    Link(Bare("feedB"), "Source", supplier, "b");
    Link(supplier, "FuncOut", asking, "FuncIn");
    host::Host::Instance().ScanAllLinks();
    std::vector<Report> reports;
    CheckParamTransferRecord record{sizeof record, CheckPhaseRefresh, asking.handle, &reports, &Collect};
    EXPECT_EQ(Call(asking, 4, &record), BLOCK_RESULT_NONE);
    EXPECT_EQ(reports, (std::vector<Report>{{NameId("a"), 0, 1, feedA.handle}}));

    reports.clear();
    record.phase = CheckPhaseRequest;
    host::CallLog::Instance().Clear();
    EXPECT_EQ(Call(supplier, 4, &record), BLOCK_RESULT_NONE);
    EXPECT_EQ(CalledBlocks(), std::vector<KivHandle>{asking.handle});
    EXPECT_EQ(reports, (std::vector<Report>{{NameId("b"), 0, 0, supplier.handle}}));
    // The asking block's own linked parameter sends a query to nobody: it has no receivers.
    reports.clear();
    Call(asking, 4, &record);
    EXPECT_TRUE(reports.empty());
}

TEST_P(CalculatorCallsTest, WhatATakenFunctionAndACommitDoIsTheCalculatorsOwn) {
    host::HostBlock& calc = Calc("calc");
    host::Host::Instance().ScanAllLinks();
    SetVariable<uint8_t>(calc, "Start", 0);
    SendFunction(calc, Received, 28);
    EXPECT_EQ(GetVariable<uint8_t>(calc, "Start"), GetParam().startsOnFunction ? 1 : 0);
    host::CallLog::Instance().Clear();
    host::Host::Instance().SendEvent(calc, BLOCK_EVENT_MODEL_COMMIT);
    EXPECT_EQ(host::CallLog::Instance().Count("kivSetBlockFlags"), GetParam().marksCommit ? 1u : 0u);
}

// A call without a record, outside a running accept, delivers nothing: it answers none, reaches
// nobody and is no ring.
TEST_P(CalculatorCallsTest, ACallWithoutARecordChangesNothing) {
    host::HostBlock& calc = Calc("calc");
    host::HostBlock& behind = Relay("behind");
    Link(calc, "FuncOut", behind, "FuncIn");
    host::Host::Instance().ScanAllLinks();
    SetVariable<uint8_t>(calc, "Start", 0);
    host::CallLog::Instance().Clear();
    for (int n = 1; n < CrossBlockFunctionCount; ++n) EXPECT_EQ(Call(calc, n, nullptr), BLOCK_RESULT_NONE) << n;
    EXPECT_TRUE(CalledBlocks().empty());
    EXPECT_EQ(GetVariable<uint8_t>(calc, "Start"), 0);
    host::Host::Instance().ScanAllLinks();
    EXPECT_TRUE(host::Host::Instance().MessageBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Calculators, CalculatorCallsTest, ::testing::ValuesIn(Calculators()), CalculatorName);

}  // namespace
