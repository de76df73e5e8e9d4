// A table-calculator block's life and events besides the table itself: what a new block holds,
// the variable check, the argument record each instance fills by name, the parameters it offers
// for transfer, and the host events it answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "abi/HostMeanings.h"
#include "abi/TransferRecords.h"
#include "framework/FunctionHolders.h"
#include "framework/HugeDouble.h"
#include "host/CallLog.h"
#include "host/Ledger.h"
#include "plugins/tabulator10/UserFunction.h"
#include "plugins/tabulator3/UserFunction.h"
#include "plugins/tabulator6/UserFunction.h"
#include "plugins/tabulator9/DefaultModelText.h"
#include "plugins/tabulator9/UserFunction.h"
#include "tests/unit/tablecalc/TabulatorBlock.h"

namespace {

struct InstanceCase {
    const InstanceUnderTest* instance;
    std::vector<const char*> argumentNames;  // the function's record, slot by slot
    std::vector<int32_t> transferVariables;  // the variable of each transfer parameter, in order
};

template <std::size_t N>
std::vector<const char*> Names(const char* const (&names)[N]) {
    return {std::begin(names), std::end(names)};
}

std::vector<InstanceCase> Instances() {
    return {
        {&Tabulator10, Names(tabulator10::ArgumentNames), {24, 25, 26, 27, 28, 29, 30, 31, 21, 22, 23}},
        {&Tabulator6, Names(tabulator6::ArgumentNames), {24, 25, 26, 27, 28, 29, 30, 31, 21, 22, 23}},
        {&Tabulator9, Names(tabulator9::ArgumentNames), {24, 25, 26, 27, 28, 21, 22, 23}},
        {&Tabulator3, Names(tabulator3::ArgumentNames), {24, 21, 22, 23}},
    };
}

class InstanceTest : public TableCalcTest, public ::testing::WithParamInterface<InstanceCase> {};

TEST_P(InstanceTest, ANewBlockHoldsTheDefaults) {
    TabulatorBlock tab(*GetParam().instance);
    const TableCalcModel& m = tab.Model();
    EXPECT_EQ(m.tactcount_setup, 1000);
    EXPECT_EQ(m.noautostart_setup, 0);
    EXPECT_EQ(m.TR_params, 0);
    ASSERT_NE(m.TR_text.text, nullptr);
    EXPECT_STREQ(m.TR_text.text, "");
    EXPECT_EQ(m.StartCycles_setup, 20);
    EXPECT_EQ(m.RecalcNeeded, 1);
    for (double stored : m.StoredInputs) EXPECT_EQ(stored, HugeDouble);
    const uint32_t flags = BLOCK_FLAG_BIT9 | BLOCK_FLAG_BIT10 | BLOCK_FLAG_BIT18 | BLOCK_FLAG_BIT24;
    EXPECT_EQ(tab.Record().flags & flags, flags);
}

// Each parameter reaches the slot of its name, whatever the order of the block's variables, and
// the table's one point the swept argument's: the record as the function last saw it.
TEST_P(InstanceTest, TheArgumentRecordIsFilledByName) {
    const InstanceCase& c = GetParam();
    TabulatorBlock tab(*c.instance);
    const int32_t parameters = c.instance->instance->parameterCount;
    for (int32_t p = 0; p < parameters; ++p) tab.Set(c.instance->instance->parameterNames[p], 100.0 + p);
    tab.Set("Arg_min", -1.0);
    tab.Set("Arg_max", -1.0);
    tab.Set("Arg_step", 1.0);
    tab.Set("Permissions_changed", 1);
    tab.Step();
    ASSERT_EQ(tab.TableRows(), 1);
    ASSERT_EQ(tab.Table()[0], -1.0);
    const TableCalcModel& m = tab.Model();
    ASSERT_EQ(static_cast<std::size_t>(c.instance->instance->argumentCount), c.argumentNames.size());
    for (std::size_t slot = 0; slot < c.argumentNames.size(); ++slot) {
        const std::string name = c.argumentNames[slot];
        const double expected = name == c.instance->instance->sweptName ? -1.0 : tab.Get(name);
        EXPECT_EQ(m.ArgumentRecord[slot], expected) << name;
    }
}

TEST_P(InstanceTest, RegistersItsParametersThenTheSweptRangeForTransfer) {
    const InstanceCase& c = GetParam();
    TabulatorBlock tab(*c.instance);
    const Z91_FuncTransfer& transfer = tab.Model().transfer;
    ASSERT_EQ(transfer.paramCount, static_cast<int32_t>(c.transferVariables.size()));
    const int32_t parameters = c.instance->instance->parameterCount;
    for (int32_t i = 0; i < transfer.paramCount; ++i) {
        const Z91_TransferParam* entry = transfer.params[i];
        EXPECT_EQ(entry, tab.Model().ParamHandles[i]);
        EXPECT_EQ(entry->varIndex, c.transferVariables[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(entry->subId, i < parameters ? 0 : 2 + i - parameters) << i;
    }
    // The swept argument's three entries share its name.
    EXPECT_EQ(transfer.params[parameters]->nameId, transfer.params[parameters + 2]->nameId);
    // A second check rebuilds the table of parameters rather than adding to it.
    std::string signature = c.instance->instance->signature;
    tab.Send(BLOCK_EVENT_CHECK_VARIABLES, signature.data());
    EXPECT_EQ(transfer.paramCount, static_cast<int32_t>(c.transferVariables.size()));
}

INSTANTIATE_TEST_SUITE_P(TableCalc, InstanceTest, ::testing::ValuesIn(Instances()),
                         [](const auto& test) { return std::string(test.param.instance->plugin); });

TEST_F(TableCalcTest, AnotherInstancesSignatureIsRefusedWithoutTouchingTheBlock) {
    TabulatorBlock tab(Tabulator10);
    std::string other = Tabulator9.instance->signature;
    host::CallLog::Instance().Clear();
    EXPECT_EQ(tab.Send(BLOCK_EVENT_CHECK_VARIABLES, other.data()), BLOCK_RESULT_MISMATCH);
    EXPECT_TRUE(host::CallLog::Instance().Calls().empty());
    EXPECT_EQ(tab.Model().transfer.paramCount, 11);
}

// The function the block already has, sent again, is taken without writing the model: also when
// memory runs short, since the acceptance compares it with the current text in place.
TEST_F(TableCalcTest, TheSameFunctionAgainRewritesNothingWhenMemoryRunsShort) {
    TabulatorBlock tab(Tabulator9);
    char* texts[] = {const_cast<char*>(tabulator9::DefaultModelText)};
    AcceptFunctionRecord received{28, 0, texts, 1, 0, 0, -1, nullptr};  // 28: without a propagation
    FunctionCallRecord call{GlobalFunction(1)->id, &received};
    host::CallLog::Instance().Clear();
    host::MemoryLedger::Instance().FailAllocation(1);
    tab.Send(BLOCK_EVENT_FUNCTION_CALL, &call);
    host::MemoryLedger::Instance().FailAllocation(0);
    EXPECT_EQ(host::CallLog::Instance().Count("kivSetSysModifiedFlag"), 0u);
    EXPECT_TRUE(host::Host::Instance().MessageBoxes().empty());
}

// Both commit events mark the host's model as changed, once.
TEST_F(TableCalcTest, ModelCommitsSetTheHostsChangedFlag) {
    for (const uint32_t event : {BLOCK_EVENT_MODEL_COMMIT, BLOCK_EVENT_MODEL_COMMIT_ALT}) {
        TabulatorBlock tab(Tabulator9);
        tab.Record().flags &= ~BLOCK_FLAG_HAS_HELP;
        host::CallLog::Instance().Clear();
        tab.Send(event);
        EXPECT_EQ(host::CallLog::Instance().Count("kivSetBlockFlags"), 1u) << event;
        EXPECT_NE(tab.Record().flags & BLOCK_FLAG_HAS_HELP, 0u) << event;
        tab.Send(event);
        EXPECT_EQ(host::CallLog::Instance().Count("kivSetBlockFlags"), 1u) << event;
    }
}

TEST_F(TableCalcTest, ASetupKeepsAnIterationCountOfZeroOrLessAsItStands) {
    TabulatorBlock tab(Tabulator9);
    for (const int32_t count : {0, -5}) {
        tab.Model().tactcount_setup = count;
        EXPECT_EQ(tab.Send(BLOCK_EVENT_SETUP), BLOCK_RESULT_DONE);
        EXPECT_EQ(tab.Model().tactcount_setup, count);
    }
}

}  // namespace
