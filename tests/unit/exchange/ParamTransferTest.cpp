// Parameter transfer: what a receiver makes of a record, how matrices compare, and how a value
// travels down a chain of blocks.
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "framework/BlockVariables.h"
#include "support/exchange/Z91FuncTransfer.h"
#include "tests/unit/exchange/ExchangeFixture.h"

namespace {

using ParamTransferTest = ExchangeTest;

// Blocks and tags handed to RecordQueued, in the order they came. Being global, the list keeps its
// entries from one case to the next, so it has to be cleared just before the call that is
// measured.
std::vector<std::pair<KivHandle, int32_t>> queued;

// Serves as the queue callback of a record. It only notes the call and never makes it, so a block
// put on the queue is not called in turn, and a case can count queued calls and direct calls
// apart.
extern "C" void RecordQueued(void* /*list*/, KivHandle block, int32_t tag) {
    queued.emplace_back(block, tag);
}

// A receiver r with Gain (sub 0) bound to its variable and Table as a matrix parameter; its
// function output feeds n.
struct Receiver {
    // Links into r must exist before this runs, because RefreshConnections works out from the
    // diagram as it stands which parameters are linked. For the same reason the link to n is added
    // first: RebuildReceivers then finds one receiver at FuncOut.
    explicit Receiver(host::HostBlock& r, host::HostBlock& n) : block(r) {
        host::Host::Instance().AddLink(r.handle, BareFuncOut, n.handle, BareFuncIn);
        gain.varIndex = BareGain;
        gain.valueAddress = r.VariableAddress(BareGain);
        table.varIndex = BareTable;
        table.valueAddress = r.VariableAddress(BareTable);
        // The third argument tells the kinds apart: 0 for a double such as Gain, 1 for a matrix
        // such as Table.
        gainParam = transfer.AddVariableParam("Gain", 0, 0, BareGain, &gain);
        tableParam = transfer.AddVariableParam("Table", 0, 1, BareTable, &table);
        transfer.RefreshConnections(r.handle);
        transfer.RebuildReceivers(r.handle, BareFuncOut);
    }
    host::HostBlock& block;
    // The transfer object is handed the addresses of gain and table, so treat a Receiver as fixed
    // in place and do not copy it. Declared before transfer, the two are also destroyed after it.
    DoubleVariable gain;
    DoubleMatrixVariable table;
    Z91_FuncTransfer transfer;
    Z91_TransferParam* gainParam;
    Z91_TransferParam* tableParam;
};

// Taking and passing on are separate outcomes. The result is 1 only if the receiver's own value
// changed, while the record may go on to the next block either way: an equal value gives result 0
// and still one queued call. An ignored record gives 0 and no call at all.
TEST_F(ParamTransferTest, AReceiverTakesPassesOnOrIgnoresARecord) {
    const double nan = std::nan("");
    const auto full = static_cast<int32_t>(sizeof(AcceptParameterRecord));
    // The smallest size a receiver accepts: it ends right behind receiverTag, so the queue and the
    // transfer id count as not sent, whatever the fields hold. One byte less cuts into receiverTag
    // and the whole record is ignored.
    const auto noId = static_cast<int32_t>(offsetof(AcceptParameterRecord, receiverTag) + sizeof(int32_t));
    // GainKey is the name and sub id the receiver holds, GainSub1 the same name with sub id 1, and
    // Unknown a name id that neither of its parameters has.
    enum Key { GainKey, GainSub1, Unknown };
    struct Case {
        const char* what;
        double own;
        double received;
        int32_t kind;
        int32_t size;
        int32_t transferId;
        // The id the receiver is made to have seen last. A record with the same id is a repeat and
        // is dropped, which also ends a transfer that comes round again.
        int32_t lastTransferId;
        bool linked;
        Key key;
        bool queue;
        int32_t result;
        double ownAfter;
        std::size_t queuedOn;  // calls put on the starting block's queue
        std::size_t direct;    // calls made by the receiver itself
    };
    // Two groups of rows are easy to misread. Id 0 equals the starting lastTransferId of 0, so it
    // counts as a repeat there, but after 7 it is a new id. A NaN on either side never changes the
    // receiver's value, yet the record still travels on. In the row without id or queue both ids
    // are 7, and the value is taken all the same, since the id lies outside the given size.
    const Case cases[] = {
        {"a new value", 1, 2, ParamKindDouble, full, 7, 0, false, GainKey, true, 1, 2, 1, 0},
        {"a repeated transfer id", 1, 2, ParamKindDouble, full, 7, 7, false, GainKey, true, 0, 1, 0, 0},
        {"transfer id 0 when none was seen yet", 1, 2, ParamKindDouble, full, 0, 0, false, GainKey, true, 0, 1, 0, 0},
        {"transfer id 0 after another one", 1, 2, ParamKindDouble, full, 0, 7, false, GainKey, true, 1, 2, 1, 0},
        {"a linked input", 1, 2, ParamKindDouble, full, 7, 0, true, GainKey, true, 0, 1, 0, 0},
        {"another sub id of the name", 1, 2, ParamKindDouble, full, 7, 0, false, GainSub1, true, 0, 1, 1, 0},
        {"an unknown name", 1, 2, ParamKindDouble, full, 7, 0, false, Unknown, true, 0, 1, 0, 0},
        {"an equal value", 1, 1, ParamKindDouble, full, 7, 0, false, GainKey, true, 0, 1, 1, 0},
        {"a received NaN", 1, nan, ParamKindDouble, full, 7, 0, false, GainKey, true, 0, 1, 1, 0},
        {"an own NaN is never replaced", nan, 2, ParamKindDouble, full, 7, 0, false, GainKey, true, 0, nan, 1, 0},
        {"a NaN on both sides", nan, nan, ParamKindDouble, full, 7, 0, false, GainKey, true, 0, nan, 1, 0},
        {"a matrix for a double", 1, 2, ParamKindMatrix, full, 7, 0, false, GainKey, true, 0, 1, 0, 0},
        {"a record without id or queue", 1, 2, ParamKindDouble, noId, 7, 7, false, GainKey, true, 1, 2, 0, 1},
        {"a record with a null queue", 1, 2, ParamKindDouble, full, 7, 0, false, GainKey, false, 1, 2, 0, 1},
        {"a record too short", 1, 2, ParamKindDouble, noId - 1, 7, 0, false, GainKey, true, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host::HostBlock& source = Bare("source");
        host::HostBlock& r = Bare("r");
        host::HostBlock& next = Bare("next");
        // Has to come before the Receiver is built, whose constructor reads the links; added
        // later, the input would still count as not linked.
        if (c.linked) host::Host::Instance().AddLink(source.handle, BareSource, r.handle, BareGain);
        Receiver receiver(r, next);
        // Stages an earlier transfer without sending one.
        receiver.transfer.lastTransferId = c.lastTransferId;
        SetVariable<double>(r, "Gain", c.own);

        double value = c.received;
        AcceptParameterRecord record{};
        record.size = c.size;
        record.nameId = c.key == Unknown ? -5 : receiver.gainParam->nameId;
        record.subId = c.key == GainSub1 ? 1 : 0;
        record.value = &value;
        record.kind = c.kind;
        record.receiverTag = 3;
        record.queue = c.queue ? RecordQueued : nullptr;
        record.transferId = c.transferId;
        // Both records of calls are emptied only now, so that nothing done while setting up the
        // blocks is counted as the receiver's doing.
        queued.clear();
        host::CallLog::Instance().Clear();

        EXPECT_EQ(receiver.transfer.AcceptParameter(&record, r.handle), c.result);
        const double after = GetVariable<double>(r, "Gain");
        // NaN is unequal to itself, so EXPECT_EQ would fail on the rows that expect the receiver
        // to keep its NaN.
        if (std::isnan(c.ownAfter))
            EXPECT_TRUE(std::isnan(after));
        else
            EXPECT_EQ(after, c.ownAfter);
        EXPECT_EQ(queued.size(), c.queuedOn);
        // Only next hangs on r's FuncOut, so it is the one block that can be queued. The check for
        // an empty list guards the access to the first entry.
        if (!queued.empty()) {
            EXPECT_EQ(queued[0].first, next.handle);
        }
        // Without a usable queue the receiver has to call next itself, which shows up here as one
        // direct call.
        EXPECT_EQ(CalledBlocks().size(), c.direct);
        EXPECT_EQ(record.receiverTag, 3) << "the record goes back as it came";
        // The next case builds its three blocks under the same names, so it starts from an empty
        // diagram.
        host::Host::Instance().DestroyAllBlocks();
    }
}

// Three records that must leave the receiver untouched: none at all, one with a negative size, and
// one whose kind does not fit the way its parameter is held.
TEST_F(ParamTransferTest, AReceiverWithoutAQueueArgumentOrRecordReturnsZero) {
    host::HostBlock& r = Bare("r");
    host::HostBlock& next = Bare("next");
    Receiver receiver(r, next);
    EXPECT_EQ(receiver.transfer.AcceptParameter(nullptr, r.handle), 0);
    AcceptParameterRecord huge{};
    huge.size = -1;  // 0xFFFFFFFF: read as "covers nothing", not as "covers everything"
    huge.nameId = receiver.gainParam->nameId;
    EXPECT_EQ(receiver.transfer.AcceptParameter(&huge, r.handle), 0);

    double held = 1.0;
    double sent = 2.0;
    // The 1 marks the entry as a matrix parameter although it holds a double, and -1 binds it to
    // no variable. A double sent to it is refused, so held stays 1.0.
    Z91_TransferParam* flagged = receiver.transfer.AddDoubleParam("Scale", 0, 1, -1, &held);
    AcceptParameterRecord record{};
    record.size = sizeof record;
    record.nameId = flagged->nameId;
    record.value = &sent;
    record.kind = ParamKindDouble;
    // An id the receiver has not seen, so that the 0 comes from the mismatch and not from a
    // repeat.
    record.transferId = 9;
    EXPECT_EQ(receiver.transfer.AcceptParameter(&record, r.handle), 0) << "a double held as a matrix parameter";
    EXPECT_EQ(held, 1.0);
}

// Same here means that the receiver has nothing to copy. That is why a sender without data
// compares as the same, while a receiver without data compares as different and so takes the
// sender's matrix. The unreadable flag is 1 in both of these cases.
TEST_F(ParamTransferTest, MatricesAreComparedAsTheReceiverNeeds) {
    host::HostBlock& mine = Bare("mine");
    host::HostBlock& theirs = Bare("theirs");
    host::Host& host = host::Host::Instance();
    void* own = mine.VariableAddress(BareTable);
    void* received = theirs.VariableAddress(BareTable);
    // Resizes the matrix in the slot and writes its first element only. The row with equal
    // matrices therefore relies on the second element being alike on both sides after the resize.
    // A failed ASSERT_TRUE leaves just this lambda, not the test.
    const auto set = [&host](void* slot, int32_t rows, int32_t cols, double first) {
        ASSERT_TRUE(host.ResizeMatrix(slot, rows, cols, false));
        if (rows * cols > 0) std::memcpy(host.Matrix(slot).Elements(), &first, sizeof first);
    };
    struct Case {
        const char* what;
        bool ownData;
        bool receivedData;
        int32_t rows;
        double ownFirst;
        bool same;
        int32_t unreadable;
    };
    // The rows column is the receiver's own count; the sender's matrix is 2 x 1 starting with 1.5,
    // except in the last row. There both are resized to 0 x 0, which counts as readable data,
    // unlike a matrix that was only cleared.
    const Case cases[] = {
        {"equal", true, true, 2, 1.5, true, 0},
        {"other elements", true, true, 2, 9.0, false, 0},
        {"other sizes", true, true, 3, 1.5, false, 0},
        {"receiver has no data yet: take the sender's", false, true, 2, 0, false, 1},
        {"sender has no data: take nothing", true, false, 2, 1.5, true, 1},
        {"both empty 0x0", true, true, 0, 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The two blocks live through all cases, so both slots go back to having no data first; a
        // side whose flag is false then simply stays that way.
        host.ClearMatrix(own);
        host.ClearMatrix(received);
        if (c.receivedData) set(received, c.rows == 0 ? 0 : 2, c.rows == 0 ? 0 : 1, 1.5);
        if (c.ownData) set(own, c.rows, c.rows == 0 ? 0 : 1, c.ownFirst);
        // Neither expected value is -1, so a comparison that forgets to set the flag is noticed.
        int32_t unreadable = -1;
        EXPECT_EQ(Z91_SameMatrices(own, received, &unreadable), c.same);
        EXPECT_EQ(unreadable, c.unreadable);
    }
    // 2 x 1 against 2 x 2 whose first row holds the same two doubles.
    ASSERT_TRUE(host.ResizeMatrix(own, 2, 1, false));
    // The row counts agree and the first two of the four doubles are the receiver's 1 and 2, so
    // comparing rows and the receiver's 16 bytes alone would wrongly find them equal. The column
    // count has to be compared too.
    ASSERT_TRUE(host.ResizeMatrix(received, 2, 2, false));
    const double ownCells[] = {1, 2};
    const double receivedCells[] = {1, 2, 3, 4};
    std::memcpy(host.Matrix(own).Elements(), ownCells, sizeof ownCells);
    std::memcpy(host.Matrix(received).Elements(), receivedCells, sizeof receivedCells);
    EXPECT_FALSE(Z91_SameMatrices(own, received, nullptr)) << "other columns";
}

// The receiver's Table starts without data, so the first record is copied and its two columns
// arrive. The second brings the same matrix and changes nothing.
TEST_F(ParamTransferTest, AMatrixParameterIsCopiedIntoAReceiverWithoutData) {
    host::HostBlock& sender = Bare("sender");
    host::HostBlock& r = Bare("r");
    host::HostBlock& next = Bare("next");
    Receiver receiver(r, next);
    host::Host& host = host::Host::Instance();
    ASSERT_TRUE(host.ResizeMatrix(sender.VariableAddress(BareTable), 1, 2, false));
    AcceptParameterRecord record{};
    record.size = sizeof record;
    record.nameId = receiver.tableParam->nameId;
    // For a matrix the record carries the address of the variable's slot, not of its elements.
    record.value = sender.VariableAddress(BareTable);
    record.kind = ParamKindMatrix;
    record.transferId = 1;
    EXPECT_EQ(receiver.transfer.AcceptParameter(&record, r.handle), 1);
    EXPECT_EQ(host.Matrix(r.VariableAddress(BareTable)).Cols(), 2);
    // A new id, so that the 0 comes from comparing the matrices and not from the check for
    // repeats.
    record.transferId = 2;
    EXPECT_EQ(receiver.transfer.AcceptParameter(&record, r.handle), 0) << "the same matrix again";
}

TEST_F(ParamTransferTest, AChainIsServedFromTheStartingBlockWithOneTransferId) {
    // s (the test's own transfer object) feeds b, b feeds c; s's Gain is linked.
    host::HostBlock& feed = Bare("feed");
    host::HostBlock& s = Bare("s");
    host::HostBlock& b = Relay("b");
    host::HostBlock& c = Relay("c", "relaytwin");
    Link(feed, "Source", s, "Gain");
    Link(s, "FuncOut", b, "FuncIn");
    Link(b, "FuncOut", c, "FuncIn");
    DoubleVariable gain;
    gain.varIndex = BareGain;
    gain.valueAddress = s.VariableAddress(BareGain);
    Z91_FuncTransfer transfer;
    Z91_TransferParam* entry = transfer.AddVariableParam("Gain", 0, 0, BareGain, &gain);
    // The entry must be marked as linked before sending, since SendParameter is called with 1,
    // which lets only linked parameters go.
    transfer.RefreshConnections(s.handle);
    transfer.RebuildReceivers(s.handle, BareFuncOut);
    ASSERT_EQ(entry->connected, 1);
    SetVariable<double>(s, "Gain", 6.25);
    host::CallLog::Instance().Clear();

    transfer.SendParameter(entry, 1);

    // Each block is called once, in chain order, and each Changes count of 1 below shows that the
    // value was taken only once.
    EXPECT_EQ(CalledBlocks(), (std::vector<KivHandle>{b.handle, c.handle}));
    EXPECT_EQ(GetVariable<double>(b, "Gain"), 6.25);
    EXPECT_EQ(GetVariable<double>(c, "Gain"), 6.25);
    EXPECT_EQ(GetVariable<int32_t>(b, "Changes"), 1);
    EXPECT_EQ(GetVariable<int32_t>(c, "Changes"), 1);
    // Each receiver saw the tag of its own link end.
    const auto& links = host::Host::Instance().Links();
    // Links are kept in creation order: index 0 is feed to s, 1 is s to b and 2 is b to c.
    EXPECT_EQ(GetVariable<int32_t>(b, "Tag"), links[1].toTag);
    EXPECT_EQ(GetVariable<int32_t>(c, "Tag"), links[2].toTag);
    // The queue has been worked off by the time SendParameter returns.
    EXPECT_EQ(transfer.parameterQueue.last, nullptr);

    // Not linked any more: nothing is sent when only linked parameters go.
    host::Host::Instance().RemoveLink(s.handle, BareGain);
    // The transfer object belongs to the test, so no block handler refreshes it when the diagram
    // changes. Its connected mark has to be brought up to date by hand.
    transfer.RefreshConnections(s.handle);
    host::CallLog::Instance().Clear();
    transfer.SendParameter(entry, 1);
    EXPECT_TRUE(CalledBlocks().empty());
}

// The record a relay sends points into its own area. b passes it on to a, the sender, still inside
// its step, and then to d: a's area must not move under the record while a's step is not over.
TEST_F(ParamTransferTest, AValueSentRoundARingReachesTheBlocksCalledAfterTheSender) {
    host::HostBlock& feed = Bare("feed");
    host::HostBlock& a = Relay("a");
    host::HostBlock& b = Relay("b");
    host::HostBlock& d = Relay("d", "relaytwin");
    Link(feed, "Source", a, "Gain");
    Link(a, "FuncOut", b, "FuncIn");
    // This link is made before the one to d, so b serves a first and d only after a has returned.
    // Swapping the two would no longer test the record's lifetime.
    Link(b, "FuncOut", a, "FuncIn");
    Link(b, "FuncOut", d, "FuncIn");
    SetVariable<double>(a, "Gain", 6.25);
    host::CallLog::Instance().Clear();

    host::Host::Instance().SendEvent(a, BLOCK_EVENT_CALCULATE);

    // b appears once: a gets its own value back but does not send it round again.
    EXPECT_EQ(CalledBlocks(), (std::vector<KivHandle>{b.handle, a.handle, d.handle}));
    EXPECT_EQ(GetVariable<double>(b, "Gain"), 6.25);
    EXPECT_EQ(GetVariable<double>(d, "Gain"), 6.25);
    EXPECT_EQ(GetVariable<double>(a, "Gain"), 6.25);
}

// What RecordReport was told, as pairs of the direct flag and the block, kept between tests until
// cleared.
std::vector<std::pair<int32_t, KivHandle>> reports;

extern "C" void RecordReport(void* /*context*/, int32_t /*nameId*/, int32_t /*subId*/, int32_t direct,
                             KivHandle block) {
    reports.emplace_back(direct, block);
}

// Works in two steps: first the request as q itself would handle it, which may report nothing,
// then a query built by hand as if it had come back to q by way of a.
TEST_F(ParamTransferTest, ALinkQueryTellsTheAskingBlockWhoSuppliesItsParameter) {
    // feed -> a.Gain; a feeds q (the asker, Gain not linked).
    host::HostBlock& feed = Bare("feed");
    host::HostBlock& a = Relay("a");
    host::HostBlock& q = Bare("q");
    host::HostBlock& next = Bare("next");
    Link(feed, "Source", a, "Gain");
    Link(a, "FuncOut", q, "FuncIn");
    Receiver asker(q, next);
    reports.clear();
    Z91_BroadcastCheckParamTransfer(q.handle, nullptr, RecordReport);
    // The asker's own check runs in the test, as its handler would.
    CheckParamTransferRecord request{sizeof(CheckParamTransferRecord), CheckPhaseRefresh, q.handle, nullptr,
                                     RecordReport};
    EXPECT_EQ(asker.transfer.CheckParamTransfer(q.handle, BareFuncOut, &request), 1);
    EXPECT_TRUE(reports.empty()) << "q's Gain is not fed by an output";

    AcceptParameterRecord query{};
    query.size = sizeof query;
    query.nameId = asker.gainParam->nameId;
    query.kind = ParamKindLinkQuery;
    // The requester is the block that gets reported as the supplier, while queryBlock names the
    // asker at which the query ends.
    query.requesterBlock = a.handle;
    query.queryBlock = q.handle;
    query.report = RecordReport;
    query.transferId = 1;
    host::CallLog::Instance().Clear();
    // A query carries no value, so the answer is 0 even though it is recognised and reported.
    EXPECT_EQ(asker.transfer.AcceptParameter(&query, q.handle), 0);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], std::make_pair(0, a.handle));
    EXPECT_TRUE(CalledBlocks().empty()) << "the query ends at the asker";
}

// A parameter linked at the block itself answers 2 to its own request and 1 to another's.
TEST_F(ParamTransferTest, ALinkedParameterIsMarkedByWhoseRequestItAnswers) {
    host::HostBlock& feed = Bare("feed");
    host::HostBlock& mid = Bare("mid");
    host::HostBlock& next = Bare("next");
    Link(feed, "Source", mid, "Gain");
    Receiver receiver(mid, next);
    ASSERT_EQ(receiver.gainParam->connected, 1);
    for (const KivHandle requester : {mid.handle, next.handle}) {
        int32_t nameIds[] = {receiver.gainParam->nameId};
        int32_t subIds[] = {0};
        // Starts at 0 for each requester, because an entry that is not 0 counts as answered
        // already.
        int32_t results[] = {0};
        IsParameterTransferredWithFuncRecord record{sizeof record, 0, 1, nameIds, subIds, results, requester};
        receiver.transfer.IsParameterTransferredWithFunc(mid.handle, &record, BareFuncIn);
        EXPECT_EQ(results[0], requester == mid.handle ? 2 : 1);
    }
}

// s sends its linked Gain (sub 1) under the key Offset, sub 0; r takes Gain sub 1 and relays it
// under that key. The relay b has Offset with sub id 0 only.
TEST_F(ParamTransferTest, AParameterIsSentAndRelayedUnderItsSendingKey) {
    host::HostBlock& feed = Bare("feed");
    host::HostBlock& s = Bare("s");
    host::HostBlock& b = Relay("b");
    Link(feed, "Source", s, "Gain");
    Link(s, "FuncOut", b, "FuncIn");
    Z91_FuncTransfer names;
    // This object is used only to learn the name id of Offset. The same id is then valid for the
    // other transfer objects and for the relays.
    const int32_t offsetId = names.AddParamByName("Offset", 0, 0, -1)->nameId;
    DoubleVariable gain;
    gain.varIndex = BareGain;
    gain.valueAddress = s.VariableAddress(BareGain);
    Z91_FuncTransfer sender;
    Z91_TransferParam* entry = sender.AddVariableParam("Gain", 1, 0, BareGain, &gain);
    // Together these two replace the key on sending: Gain with sub id 1 leaves as Offset with sub
    // id 0. With the sub id left at 1, the relay would find no matching parameter.
    entry->sendNameId = offsetId;
    entry->sendSubIdZero = 1;
    sender.RefreshConnections(s.handle);
    sender.RebuildReceivers(s.handle, BareFuncOut);
    SetVariable<double>(s, "Gain", 4.5);
    sender.SendParameter(entry, 1);
    EXPECT_EQ(GetVariable<double>(b, "Offset"), 4.5) << "sent";

    host::HostBlock& r = Bare("r");
    host::HostBlock& b2 = Relay("b2");
    Link(r, "FuncOut", b2, "FuncIn");
    DoubleVariable rGain;
    rGain.varIndex = BareGain;
    rGain.valueAddress = r.VariableAddress(BareGain);
    Z91_FuncTransfer relay;
    Z91_TransferParam* taken = relay.AddVariableParam("Gain", 1, 0, BareGain, &rGain);
    taken->sendNameId = offsetId;
    taken->sendSubIdZero = 1;
    relay.RefreshConnections(r.handle);
    relay.RebuildReceivers(r.handle, BareFuncOut);
    double value = 7.5;
    AcceptParameterRecord record{};
    record.size = sizeof record;
    // The record comes in under the receiving key, Gain with sub id 1; only when it is passed on
    // does the sending key apply.
    record.nameId = taken->nameId;
    record.subId = 1;
    record.value = &value;
    record.kind = ParamKindDouble;
    record.transferId = 77;
    EXPECT_EQ(relay.AcceptParameter(&record, r.handle), 1);
    EXPECT_EQ(GetVariable<double>(r, "Gain"), 7.5);
    EXPECT_EQ(GetVariable<double>(b2, "Offset"), 7.5) << "relayed";
}

// With variable index -1 there are no links to look up. The block has none either, so a refresh
// that counted them anyway would turn the 1 and 2 set by hand into 0.
TEST_F(ParamTransferTest, ARefreshLeavesAParameterWithoutAVariableAsItIs) {
    host::HostBlock& r = Bare("r");
    Z91_FuncTransfer transfer;
    double held = 0;
    Z91_TransferParam* entry = transfer.AddDoubleParam("Scale", 0, 0, -1, &held);
    entry->connected = 1;
    entry->connectionCount = 2;
    transfer.RefreshConnections(r.handle);
    EXPECT_EQ(entry->connected, 1);
    EXPECT_EQ(entry->connectionCount, 2);
}

// Variable 0 is a variable like any other: its links (FuncIn feeds nobody) become the receivers.
TEST_F(ParamTransferTest, ARefreshRebuildsTheReceiversFromVariableZero) {
    host::HostBlock& r = Bare("r");
    host::HostBlock& next = Bare("next");
    Receiver receiver(r, next);
    ASSERT_EQ(receiver.transfer.receiverTags.count, 1);
    CheckParamTransferRecord refresh{sizeof(CheckParamTransferRecord), CheckPhaseRefresh, 0, nullptr, nullptr};
    // BareFuncIn is index 0. Code that took 0 for no variable would skip the rebuild and leave the
    // one receiver found at FuncOut.
    EXPECT_EQ(receiver.transfer.CheckParamTransfer(r.handle, BareFuncIn, &refresh), 1);
    EXPECT_EQ(receiver.transfer.receiverTags.count, 0);
}

TEST_F(ParamTransferTest, TheLinkedQueryClimbsUnderTheLibrarysOwnId) {
    // up feeds mid through its function output; mid's Gain is linked from feed.
    host::HostBlock& up = Relay("up");
    host::HostBlock& mid = Bare("mid");
    host::HostBlock& next = Bare("next");
    Link(up, "FuncOut", mid, "FuncIn");
    Receiver receiver(mid, next);
    int32_t nameIds[] = {receiver.gainParam->nameId, receiver.tableParam->nameId};
    int32_t subIds[] = {0, 0};
    // A 0 is a question still open, anything else is answered. No link feeds Gain in this diagram,
    // so its entry stays 0 and the query has to climb to up.
    int32_t results[] = {0, 1};
    // The 12345 is a function id that must not be used for the call upwards; the loop below checks
    // that the registered id is passed instead.
    IsParameterTransferredWithFuncRecord record{sizeof record, 12345, 2, nameIds, subIds, results, mid.handle};
    host::CallLog::Instance().Clear();
    receiver.transfer.IsParameterTransferredWithFunc(mid.handle, &record, BareFuncIn);
    ASSERT_EQ(host::CallLog::Instance().Count("kivCallBlockFunction"), 1u);
    // The log may hold other services as well, so calls are picked by name. Arguments are logged
    // as text, the called block first and the function id second.
    for (const host::ServiceCall& call : host::CallLog::Instance().Calls())
        if (call.name == "kivCallBlockFunction") {
            EXPECT_EQ(call.args[0], std::to_string(up.handle));
            EXPECT_EQ(call.args[1], std::to_string(host::Host::Instance().RegisterFunction(
                                        "QEV.Z91.UserFuncTransfer.IsParameterTransferredWithFunc")));
        }
    // Arrays missing: nothing is read and nothing climbs.
    record.results = nullptr;
    host::CallLog::Instance().Clear();
    receiver.transfer.IsParameterTransferredWithFunc(mid.handle, &record, BareFuncIn);
    EXPECT_EQ(host::CallLog::Instance().Count("kivCallBlockFunction"), 0u);
    // All closed: it stops here.
    int32_t closed[] = {1, 2};
    record.results = closed;
    // The log needs no clearing here, as the count was just seen to be 0. Both 1 and 2 close an
    // entry, so nothing is left to ask.
    receiver.transfer.IsParameterTransferredWithFunc(mid.handle, &record, BareFuncIn);
    EXPECT_EQ(host::CallLog::Instance().Count("kivCallBlockFunction"), 0u);
}

}  // namespace
