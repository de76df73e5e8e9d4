// The host's side of the exchanges: link ends, calls between blocks, block lists.
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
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
    // The variable numbers run from 0 to one less than the count.
    EXPECT_EQ(kivEnumConnectedBlocksByVar(a.handle, 5, 4, Collect, &none), 0);
    EXPECT_EQ(kivEnumConnectedBlocksByVar(a.handle, -1, 4, Collect, &none), 0);
    EXPECT_TRUE(none.these.empty());
}

// A link end as a scan reports it: the block at this end, whether it is the output, its tag, and
// the same of the other end.
struct Ends {
    KivHandle block;
    int32_t isOutput;
    int32_t tag;
    KivHandle other;
    int32_t otherIsOutput;
    int32_t otherTag;
    bool operator==(const Ends&) const = default;
};

std::vector<Ends> Scan(KivHandle block, int32_t var) {
    std::vector<Ends> seen;
    kivEnumConnectedBlocksByVar(
        block, var, 4,
        [](const ConnectionPoint* self, const ConnectionPoint* other, void* data) -> int32_t {
            static_cast<std::vector<Ends>*>(data)->push_back({self->block, self->isOutput, self->connectionTag,
                                                              other->block, other->isOutput, other->connectionTag});
            return 1;
        },
        &seen);
    return seen;
}

// What a scan of the variable must report, worked out from the whole diagram's links.
std::vector<Ends> ScanOfAllLinks(KivHandle block, int32_t var) {
    std::vector<Ends> expected;
    for (const host::HostLink& link : host::Host::Instance().Links()) {
        if (link.fromBlock == block && link.fromVar == var)
            expected.push_back({block, 1, link.fromTag, link.toBlock, 0, link.toTag});
        if (link.toBlock == block && link.toVar == var)
            expected.push_back({block, 0, link.toTag, link.fromBlock, 1, link.fromTag});
    }
    return expected;
}

struct Changing {
    explicit Changing(std::function<void()> changeAtFirst) : change(std::move(changeAtFirst)) {}
    std::function<void()> change;  // done at the first callback
    int calls = 0;
    std::vector<std::string> others;
};

extern "C" int32_t ChangeAtFirst(const ConnectionPoint* /*thisEnd*/, const ConnectionPoint* otherEnd, void* data) {
    auto* changing = static_cast<Changing*>(data);
    if (changing->calls++ == 0) changing->change();
    // The other end is looked at after the change: what the host handed over must still hold.
    changing->others.push_back(std::string(otherEnd->varName) + "@" + std::to_string(otherEnd->block));
    return 1;
}

// Every scan of every live block agrees with the diagram's links, and no link has a gone block.
void ExpectScansAgreeWithTheLinks() {
    host::Host& host = host::Host::Instance();
    std::vector<KivHandle> alive;
    host.ForEachBlock([&alive](host::HostBlock& block) { alive.push_back(block.handle); });
    for (const KivHandle block : alive)
        for (int32_t var = 0; var < BareVariables; ++var)
            EXPECT_EQ(Scan(block, var), ScanOfAllLinks(block, var)) << block << "." << var;
    for (const host::HostLink& link : host.Links()) {
        EXPECT_NE(host.FindBlock(link.fromBlock), nullptr) << "a link of a destroyed block";
        EXPECT_NE(host.FindBlock(link.toBlock), nullptr) << "a link of a destroyed block";
    }
}

// Scans blocks[0]'s FuncOut with change made at the first callback, and expects the other ends
// reported (indexes into blocks), then scans that agree with the links, before and after
// blocks[0] is destroyed (outside any walk: its links go at once).
void CheckScanWithChange(const std::vector<KivHandle>& blocks, std::function<void()> change,
                         const std::vector<int>& reported) {
    host::Host& host = host::Host::Instance();
    std::vector<std::string> expected;
    expected.reserve(reported.size());
    for (const int i : reported) expected.push_back("FuncIn@" + std::to_string(blocks[static_cast<std::size_t>(i)]));
    Changing changing{std::move(change)};
    EXPECT_EQ(kivEnumConnectedBlocksByVar(blocks[0], BareFuncOut, 4, ChangeAtFirst, &changing),
              static_cast<int32_t>(expected.size()));
    EXPECT_EQ(changing.others, expected);
    ExpectScansAgreeWithTheLinks();
    host.DestroyBlock(blocks[0]);
    ExpectScansAgreeWithTheLinks();
    for (int32_t var = 0; var < BareVariables; ++var) EXPECT_EQ(Scan(blocks[0], var), std::vector<Ends>{});
}

// A scan of a.FuncOut (links to b, c and d, between which lie links of other variables of a)
// whose first callback changes the diagram. The scan reports the links as they stood when it
// began, without those whose blocks are gone by their turn, and counts what it reported; after
// it, a scan of every variable agrees with the diagram's links, and so it does once a is
// destroyed. Each case runs twice: with a's inputs fed by m, and with a's outputs linked to its
// own inputs (a function, a scalar and a matrix), the function link between those to c and d.
TEST_F(HostLinksTest, AScanWhoseCallbackChangesTheDiagramReportsTheLinksAsTheyStoodWithoutTheGoneBlocks) {
    host::Host& host = host::Host::Instance();
    struct Case {
        const char* what;
        std::function<void(host::Host&, const std::vector<KivHandle>&)> change;  // given a, b, c, d, m
        std::vector<int> reported;            // which of b, c, d (1, 2, 3) the scan reports, in order
        std::vector<int> reportedSelfLinked;  // the same when a is linked to itself (0)
    };
    using Handles = std::vector<KivHandle>;
    const Case cases[] = {
        {"nothing", [](host::Host&, const Handles&) {}, {1, 2, 3}, {1, 2, 0, 3}},
        {"destroys the block at a later link's other end",
         [](host::Host& h, const Handles& blocks) { h.DestroyBlock(blocks[2]); },
         {1, 3},
         {1, 0, 3}},
        {"destroys the block at this link's other end",
         [](host::Host& h, const Handles& blocks) { h.DestroyBlock(blocks[1]); },
         {1, 2, 3},
         {1, 2, 0, 3}},
        {"destroys the scanned block",
         [](host::Host& h, const Handles& blocks) { h.DestroyBlock(blocks[0]); },
         {1},
         {1}},
        {"destroys every block", [](host::Host& h, const Handles&) { h.DestroyAllBlocks(); }, {1}, {1}},
        {"removes a later link, which the scan began with",
         [](host::Host& h, const Handles& blocks) { h.RemoveLink(blocks[2], BareFuncIn); },
         {1, 2, 3},
         {1, 2, 0, 3}},
        {"removes the link into the scanned block's own input",
         [](host::Host& h, const Handles& blocks) { EXPECT_TRUE(h.RemoveLink(blocks[0], BareFuncIn)); },
         {1, 2, 3},
         {1, 2, 0, 3}},
        {"removes a later link and links its input anew from elsewhere",
         [](host::Host& h, const Handles& blocks) {
             h.RemoveLink(blocks[2], BareFuncIn);
             h.AddLink(blocks[4], BareFuncOut, blocks[2], BareFuncIn);
         },
         {1, 2, 3},
         {1, 2, 0, 3}},
        {"adds a link at the scanned variable, which comes only in the next scan",
         [](host::Host& h, const Handles& blocks) { h.AddLink(blocks[0], BareFuncOut, Bare("e").handle, BareFuncIn); },
         {1, 2, 3},
         {1, 2, 0, 3}},
        {"scans the same variable again, and destroys a block in that scan",
         [](host::Host& h, const Handles& blocks) {
             EXPECT_EQ(Scan(blocks[0], BareFuncOut), ScanOfAllLinks(blocks[0], BareFuncOut));
             std::vector<std::string> others;  // every link's but d's, as the diagram stands
             for (const Ends& end : ScanOfAllLinks(blocks[0], BareFuncOut))
                 if (end.other != blocks[3]) others.push_back("FuncIn@" + std::to_string(end.other));
             Changing inner{[&] { h.DestroyBlock(blocks[3]); }};
             EXPECT_EQ(kivEnumConnectedBlocksByVar(blocks[0], BareFuncOut, 4, ChangeAtFirst, &inner),
                       static_cast<int32_t>(others.size()));
             EXPECT_EQ(inner.others, others);
         },
         {1, 2},
         {1, 2, 0}},
    };
    for (const Case& c : cases)
        for (const bool selfLinked : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (selfLinked ? ", a linked to itself" : ""));
            host.Reset();
            Handles blocks;
            for (const char* block : {"a", "b", "c", "d", "m"}) blocks.push_back(Bare(block).handle);
            const KivHandle feeder = selfLinked ? blocks[0] : blocks[4];
            host.AddLink(blocks[0], BareFuncOut, blocks[1], BareFuncIn);
            host.AddLink(feeder, BareSource, blocks[0], BareGain);
            host.AddLink(blocks[0], BareFuncOut, blocks[2], BareFuncIn);
            host.AddLink(feeder, BareFuncOut, blocks[0], BareFuncIn);
            host.AddLink(blocks[0], BareFuncOut, blocks[3], BareFuncIn);
            host.AddLink(feeder, BareTableOut, blocks[0], BareTable);
            CheckScanWithChange(
                blocks, [&] { c.change(host, blocks); }, selfLinked ? c.reportedSelfLinked : c.reported);
        }
}

// After links are removed and blocks destroyed, no scan, neither at a gone block's handle nor at
// the blocks that stay, finds a link that is gone, and an input freed takes a new link.
TEST_F(HostLinksTest, RemovedLinksAndDestroyedBlocksLeaveNothingToScan) {
    host::Host& host = host::Host::Instance();
    host::HostBlock& a = Bare("a");
    host::HostBlock& b = Bare("b");
    host::HostBlock& c = Bare("c");
    const KivHandle gone = c.handle;
    Link(a, "FuncOut", b, "FuncIn");
    Link(a, "FuncOut", c, "FuncIn");
    Link(c, "FuncOut", a, "FuncIn");
    Link(a, "Source", b, "Gain");

    EXPECT_TRUE(host.RemoveLink(b.handle, BareFuncIn));
    EXPECT_FALSE(host.RemoveLink(b.handle, BareFuncIn)) << "removed already";
    EXPECT_FALSE(host.RemoveLink(a.handle, BareFuncOut)) << "an output is no link's input";
    host.DestroyBlock(gone);
    EXPECT_EQ(Scan(a.handle, BareFuncOut), std::vector<Ends>{});
    EXPECT_EQ(Scan(a.handle, BareFuncIn), std::vector<Ends>{});
    EXPECT_EQ(Scan(b.handle, BareFuncIn), std::vector<Ends>{});
    EXPECT_EQ(Scan(b.handle, BareGain), ScanOfAllLinks(b.handle, BareGain));
    EXPECT_EQ(Scan(b.handle, BareGain).size(), 1u);
    for (int32_t var = 0; var < BareVariables; ++var) EXPECT_EQ(Scan(gone, var), std::vector<Ends>{});
    EXPECT_EQ(host.Links().size(), 1u);
    EXPECT_FALSE(host.RemoveLink(gone, BareFuncIn));

    Link(a, "FuncOut", b, "FuncIn");  // the input is free again
    EXPECT_EQ(Scan(a.handle, BareFuncOut), ScanOfAllLinks(a.handle, BareFuncOut));
    EXPECT_EQ(Scan(b.handle, BareFuncIn), ScanOfAllLinks(b.handle, BareFuncIn));
    EXPECT_EQ(Scan(b.handle, BareFuncIn).size(), 1u);
}

// A link from a block's output to one of its own inputs, on each kind of variable: the scan of
// either end reports this end as it is (the input as the input), the link is removed once, and
// the block's destruction takes it away once, leaving the other blocks' links as they were.
TEST_F(HostLinksTest, ALinkFromABlockToItselfHasTwoEndsAndGoesOnce) {
    host::Host& host = host::Host::Instance();
    struct Kind {
        const char* what;
        BareVariable out;
        BareVariable in;
    };
    for (const Kind kind : {Kind{"function", BareFuncOut, BareFuncIn}, Kind{"scalar", BareSource, BareGain},
                            Kind{"matrix", BareTableOut, BareTable}}) {
        SCOPED_TRACE(kind.what);
        host.Reset();
        host::HostBlock& a = Bare("a");
        host::HostBlock& b = Bare("b");
        const KivHandle handle = a.handle;
        const host::HostLink self = host.AddLink(handle, kind.out, handle, kind.in);
        host.AddLink(handle, kind.out, b.handle, kind.in);
        EXPECT_EQ(Scan(handle, kind.out),
                  (std::vector<Ends>{{handle, 1, self.fromTag, handle, 0, self.toTag},
                                     {handle, 1, self.fromTag + 2, b.handle, 0, self.toTag + 2}}));
        EXPECT_EQ(Scan(handle, kind.in), (std::vector<Ends>{{handle, 0, self.toTag, handle, 1, self.fromTag}}));
        ExpectScansAgreeWithTheLinks();

        EXPECT_TRUE(host.RemoveLink(handle, kind.in));
        EXPECT_FALSE(host.RemoveLink(handle, kind.in)) << "removed already";
        EXPECT_EQ(Scan(handle, kind.in), std::vector<Ends>{});
        EXPECT_EQ(Scan(handle, kind.out).size(), 1u);
        EXPECT_EQ(host.Links().size(), 1u);

        host.AddLink(handle, kind.out, handle, kind.in);  // the input is free again
        host.DestroyBlock(handle);
        EXPECT_TRUE(host.Links().empty());
        for (int32_t var = 0; var < BareVariables; ++var) EXPECT_EQ(Scan(handle, var), std::vector<Ends>{});
        host.AddLink(b.handle, kind.out, b.handle, kind.in);
        EXPECT_EQ(host.Links().size(), 1u);
        ExpectScansAgreeWithTheLinks();
    }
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
    description.size = static_cast<int32_t>(offsetof(BlockVarDescription, name) + sizeof description.name) - 1;
    EXPECT_EQ(kivGetBlockVar(a.handle, BareGain, &description), 1);
    EXPECT_EQ(description.name, untouched) << "a size that ends inside the name";
    description.size = static_cast<int32_t>(offsetof(BlockVarDescription, name) + sizeof description.name);
    EXPECT_EQ(kivGetBlockVar(a.handle, BareGain, &description), 1);
    EXPECT_STREQ(description.name, "Gain") << "a size that ends with the name";
    description.name = untouched;
    description.size = sizeof description;
    EXPECT_EQ(kivGetBlockVar(a.handle, BareGain, &description), 1);
    EXPECT_STREQ(description.name, "Gain");
    EXPECT_EQ(kivGetBlockVar(a.handle, 17, &description), 0);
    EXPECT_EQ(kivGetBlockVar(a.handle, BareVariables, &description), 0) << "the count of variables";
    EXPECT_EQ(kivGetBlockVar(a.handle, -1, &description), 0);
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
