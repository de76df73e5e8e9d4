// The host's side of the exchanges: link ends, calls between blocks, block lists.
#include <string>
#include <vector>

#include "abi/HostMeanings.h"
#include "abi/HostServices.h"
#include "host/HostError.h"
#include "tests/unit/exchange/ExchangeFixture.h"

namespace {

using HostLinksTest = ExchangeTest;

struct Seen {
    std::vector<ConnectionPoint> these;
    std::vector<ConnectionPoint> others;
    std::vector<std::string> names;
    int stopAfter = 100;
};

extern "C" int32_t Collect(const ConnectionPoint* thisEnd, const ConnectionPoint* otherEnd, void* data) {
    auto* seen = static_cast<Seen*>(data);
    seen->these.push_back(*thisEnd);
    seen->others.push_back(*otherEnd);
    seen->names.push_back(std::string(thisEnd->varName) + ">" + otherEnd->varName);
    return static_cast<int>(seen->these.size()) < seen->stopAfter ? 1 : 0;
}

TEST_F(HostLinksTest, AVariablesLinksAreEnumeratedInCreationOrderUntilTheCallbackStops) {
    host::HostBlock& a = Bare("a");
    host::HostBlock& b = Bare("b");
    host::HostBlock& c = Bare("c");
    host::HostBlock& m = Bare("m");
    Link(a, "FuncOut", c, "FuncIn");
    Link(m, "Source", a, "Gain");
    Link(a, "FuncOut", b, "FuncIn");

    Seen seen;
    EXPECT_EQ(kivEnumConnectedBlocksByVar(a.handle, BareFuncOut, 4, Collect, &seen), 2);
    EXPECT_EQ(seen.names, (std::vector<std::string>{"FuncOut>FuncIn", "FuncOut>FuncIn"}));
    EXPECT_EQ(seen.others[0].block, c.handle);
    EXPECT_EQ(seen.others[1].block, b.handle);
    EXPECT_EQ(seen.these[0].isOutput, 1);
    EXPECT_EQ(seen.others[0].isOutput, 0);
    EXPECT_EQ(seen.others[0].varType, 'C');
    // Every link end has its own tag.
    EXPECT_NE(seen.these[0].connectionTag, seen.others[0].connectionTag);
    EXPECT_NE(seen.others[0].connectionTag, seen.others[1].connectionTag);

    Seen first;
    first.stopAfter = 1;
    EXPECT_EQ(kivEnumConnectedBlocksByVar(a.handle, BareFuncOut, 4, Collect, &first), 1);
    Seen input;
    EXPECT_EQ(kivEnumConnectedBlocksByVar(a.handle, BareGain, 4, Collect, &input), 1);
    EXPECT_EQ(input.these[0].isOutput, 0);
    EXPECT_EQ(input.others[0].block, m.handle);
    Seen none;
    EXPECT_EQ(kivEnumConnectedBlocksByVar(b.handle, BareFuncOut, 4, Collect, &none), 0);
    EXPECT_EQ(kivEnumConnectedBlocksByVar(a.handle, 42, 4, Collect, &none), 0);
}

TEST_F(HostLinksTest, AnInputTakesOneLinkAndAnOutputFeedsMany) {
    host::HostBlock& a = Bare("a");
    host::HostBlock& b = Bare("b");
    host::HostBlock& c = Bare("c");
    Link(a, "FuncOut", c, "FuncIn");
    EXPECT_THROW(Link(b, "FuncOut", c, "FuncIn"), host::HostError);
    EXPECT_THROW(Link(c, "FuncIn", a, "FuncIn"), host::HostError) << "from an input";
    EXPECT_THROW(Link(a, "Source", b, "FuncIn"), host::HostError) << "types differ";
    Link(a, "FuncOut", b, "FuncIn");
    EXPECT_EQ(host::Host::Instance().Links().size(), 2u);
}

TEST_F(HostLinksTest, ACallReachesTheCalleeAtOnceAndReturnsItsAnswer) {
    host::HostBlock& r = Relay("r");
    const int32_t isSource = host::Host::Instance().RegisterFunction("QEV.Z91.UserFuncTransfer.IsFuncSource");
    EXPECT_EQ(kivCallBlockFunction(r.handle, isSource, nullptr), 1);
    EXPECT_EQ(kivCallBlockFunction(r.handle + 1000, isSource, nullptr), 0);
    EXPECT_EQ(kivBroadcastFunctionCallsEx(kivGetRootSystem(0), isSource, nullptr, 1), 1);
    EXPECT_EQ(kivBroadcastFunctionCallsEx(r.handle, isSource, nullptr, 1), 0) << "not a system";
}

TEST_F(HostLinksTest, AVariableDescriptionIsWrittenOnlyAsFarAsTheCallersSize) {
    host::HostBlock& a = Bare("a");
    BlockVarDescription description{};
    const char* untouched = "untouched";
    description.name = untouched;
    description.size = 4;
    EXPECT_EQ(kivGetBlockVar(a.handle, BareGain, &description), 1);
    EXPECT_EQ(description.name, untouched);
    description.size = sizeof description;
    EXPECT_EQ(kivGetBlockVar(a.handle, BareGain, &description), 1);
    EXPECT_STREQ(description.name, "Gain");
    EXPECT_EQ(kivGetBlockVar(a.handle, 17, &description), 0);
    EXPECT_EQ(kivGetBlockVar(0, 0, &description), 0);
}

TEST_F(HostLinksTest, ABlockListHoldsEachBlockOnce) {
    const KivHandle list = kivBCLCreateList(0, 0, 0);
    EXPECT_EQ(kivBCLAddBlock(list, 7, 0), 0);
    EXPECT_EQ(kivBCLAddBlock(list, 9, 0), 1);
    EXPECT_EQ(kivBCLAddBlock(list, 7, 0), 0);
    EXPECT_EQ(kivSetObjectInt(list, 0, 0, 1), 1);
    int32_t n = 0;
    const KivHandle* blocks = kivGetObjectArray(list, 0, 0, &n);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(blocks[0], 7);
    EXPECT_EQ(blocks[1], 9);
    EXPECT_EQ(kivCommandObject(list, OBJECT_COMMAND_EMPTY), 1);
    kivGetObjectArray(list, 0, 0, &n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(kivDeleteObject(list), 1);
    EXPECT_EQ(kivDeleteObject(list), 0) << "deleted already";
    EXPECT_EQ(kivBCLAddBlock(list, 7, 0), -1);
    EXPECT_EQ(kivGetObjectArray(list, 0, 0, &n), nullptr);
    EXPECT_EQ(n, 0);
}

}  // namespace
