// The transfer object's own machinery: queue order, the queue runners, transfer ids, the
// parameter table and the record-size test.
#include <climits>
#include <cstddef>
#include <vector>

#include "support/exchange/Z91FuncTransfer.h"
#include "support/presentation/Z91Language.h"
#include "tests/unit/exchange/ExchangeFixture.h"

namespace {

using PendingCallTest = ExchangeTest;

// Empties the list through TakeOldest and returns the block handles in the order they came out. A
// null node ends the loop, so an empty list gives an empty vector. A taken node must already have
// no owner, and from then on it belongs to the caller, which is why it is deleted here.
std::vector<KivHandle> Drain(Z91_PendingCallList& list) {
    std::vector<KivHandle> order;
    while (Z91_PendingCall* node = list.TakeOldest()) {
        order.push_back(node->block);
        EXPECT_EQ(node->owner, nullptr);
        node->Release();
        delete node;
    }
    return order;
}

// Follows a callee that queues another call while the queue is being run. Block 1 is taken out of
// 1, 2, 3, then 4 is added, and the rest must come out as 2, 3, 4.
TEST_F(PendingCallTest, CallsRunOldestFirstAndOneQueuedMeanwhileRunsBehindTheRest) {
    Z91_PendingCallList list;
    list.Clear();  // empty: nothing happens
    list.Add(1, -1);
    list.Add(2, -1);
    list.Add(3, -1);
    Z91_PendingCall* first = list.TakeOldest();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->block, 1);
    // The list still holds 2 and 3 at this point, so 4 has to line up behind them and not take the
    // place of the node just removed.
    QueuePendingCall(&list, 4, 0);  // queued by the first callee
    QueuePendingCall(&list, 0, 0);  // no block: not queued
    QueuePendingCall(nullptr, 5, 0);
    // TakeOldest has handed this node over, so neither the list nor Drain will delete it.
    delete first;
    EXPECT_EQ(Drain(list), (std::vector<KivHandle>{2, 3, 4}));
    // Both ends must be null once the last node is gone; a leftover pointer would lead the next
    // Add to a deleted node.
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(list.last, nullptr);

    // This node lives on the stack and must never end up in a list that deletes its nodes. Pushing
    // it onto a null list leaves it without an owner, and Unlink has to cope with that state.
    Z91_PendingCall loose;
    loose.PushFront(nullptr);
    EXPECT_EQ(loose.owner, nullptr);
    loose.Unlink();  // unowned: nothing happens
}

// Puts an entry with block 0 between two real ones. The runner must step over it and still reach
// the third entry, giving each receiver the tag from its own queue entry.
TEST_F(PendingCallTest, TheRunnerGivesEachCallItsTagSkipsBlockZeroAndRestoresTheRecord) {
    host::HostBlock& one = Relay("one");
    host::HostBlock& two = Relay("two", "relaytwin");
    // Drops whatever creating the relays has logged, so that CalledBlocks sees just the calls made
    // by the runner.
    host::CallLog::Instance().Clear();
    Z91_FuncTransfer transfer;
    transfer.parameterQueue.Add(one.handle, 5);
    transfer.parameterQueue.Add(0, 9);
    transfer.parameterQueue.Add(two.handle, 6);

    AcceptParameterRecord record{};
    record.size = sizeof record;
    record.nameId = -7;  // no relay has it: nothing is passed on
    // Differs from the queued tags 5, 9 and 6, so the check at the end can tell a restored record
    // from one still carrying the tag of the last call.
    record.receiverTag = 77;
    record.transferId = transfer.NextTransferId();
    transfer.RunParameterCalls(&record);

    EXPECT_EQ(CalledBlocks(), (std::vector<KivHandle>{one.handle, two.handle}));
    EXPECT_EQ(GetVariable<int32_t>(one, "Tag"), 5);
    EXPECT_EQ(GetVariable<int32_t>(two, "Tag"), 6);
    EXPECT_EQ(record.receiverTag, 77);
    // Running the calls also uses them up: a second run would find nothing queued.
    EXPECT_EQ(transfer.parameterQueue.last, nullptr);
}

TEST_F(PendingCallTest, AFunctionCallIsQueuedOnlyWhenTheRecordHoldsItsConnectionTag) {
    host::HostBlock& receiver = Relay("receiver");
    char text[] = "relay function 5";
    char* texts[] = {text};
    // The smallest declared size that covers the whole connection tag: its offset plus its four
    // bytes. If the tag began at byte 24, a size of 28 would be queued and 27, which cuts off the
    // last byte, would not.
    const auto threshold = static_cast<int32_t>(offsetof(AcceptFunctionRecord, connectionTag) + sizeof(int32_t));
    struct Case {
        int32_t size;
        bool queued;
    };
    // A new collector for each size keeps the queues apart. Just the second round delivers a call,
    // which is why the receiver's Rewrites count is 1 after the loop.
    for (const Case& c : {Case{threshold - 1, false}, Case{threshold, true}}) {
        Z91_FuncTransfer collector;
        AcceptFunctionRecord record{c.size, 0, texts, 1, 0, 0, 42, nullptr};
        collector.QueueFunctionCall(receiver.handle, &record);
        // Changed between queuing and running on purpose: a queue that kept the sender's pointer
        // would deliver "Relay function 5" with a capital letter.
        text[0] = 'R';  // the queued call holds its own copy
        ASSERT_EQ(collector.functionQueue.last != nullptr, c.queued) << c.size;
        collector.RunFunctionCalls(nullptr);
        // The next round queues from the same buffer, so the original spelling is put back.
        text[0] = 'r';
    }
    // Delivered as a whole record with the copied text, the tag as the connection tag.
    EXPECT_EQ(GetVariable<int32_t>(receiver, "Rewrites"), 1);
    EXPECT_EQ(GetVariable<int32_t>(receiver, "Tag"), 42);
}

// A call whose texts cannot all be copied would reach its receiver without its function, or with
// an element missing: it is not queued, and the sender says the function was not taken.
TEST_F(PendingCallTest, AFunctionCallWhoseTextsCannotBeCopiedIsDroppedAndReported) {
    host::HostBlock& receiver = Relay("receiver");
    char first[] = "relay function 5";
    char second[] = "relay function 6";
    char* texts[] = {first, second};
    const std::string acceptError = Z91_Messages::FunctionConnAcceptError.fallback;
    struct Case {
        uint64_t failingCopy;  // 0: every copy succeeds
        bool queued;
    };
    // The record carries two texts. Failing copy 1 leaves nothing copied, failing copy 2 leaves
    // one text already copied, and the half-built call must be dropped just like the empty one.
    for (const Case& c : {Case{0, true}, Case{1, false}, Case{2, false}}) {
        // Message boxes from the round before would otherwise be counted in this one.
        host::Host::Instance().ClearRecords();
        Z91_FuncTransfer collector;
        AcceptFunctionRecord record{sizeof(AcceptFunctionRecord), 0, texts, 2, 0, 0, 42, nullptr};
        host::MemoryLedger::Instance().FailAllocation(c.failingCopy);
        collector.QueueFunctionCall(receiver.handle, &record);
        // Switches the failure off at once, so an allocation made by the checks or by the next
        // round cannot use it up.
        host::MemoryLedger::Instance().FailAllocation(0);
        EXPECT_EQ(collector.functionQueue.last != nullptr, c.queued) << c.failingCopy;
        const auto& boxes = host::Host::Instance().MessageBoxes();
        if (c.queued) {
            EXPECT_TRUE(boxes.empty());
        } else {
            // Stops the test here when the count is wrong, because boxes[0] is read next.
            ASSERT_EQ(boxes.size(), 1u) << c.failingCopy;
            EXPECT_EQ(boxes[0].text, acceptError);
            EXPECT_EQ(boxes[0].flags, 16);
        }
        collector.functionQueue.Clear();
    }
}

// The id is the counter plus one, with 0 stepped over: -1 would give 0, so it gives 1. INT_MAX
// wraps round to INT_MIN. With no counter to advance, the answer is 0.
TEST_F(PendingCallTest, TransferIdsAreNeverZero) {
    struct Case {
        bool counter;
        int32_t before;
        int32_t id;
    };
    for (const Case& c :
         {Case{false, 0, 0}, Case{true, -1, 1}, Case{true, 0, 1}, Case{true, 41, 42}, Case{true, INT_MAX, INT_MIN}}) {
        Z91_FuncTransfer transfer;
        int32_t counter = c.before;
        // A null pointer stands for a host that gave no counter; otherwise the local variable
        // replaces the shared one, so the start value is known.
        transfer.transferIdCounter = c.counter ? &counter : nullptr;
        EXPECT_EQ(transfer.NextTransferId(), c.id) << c.before;
        if (c.counter) {
            // The counter must hold the id just given out, including the skip over 0, or the next
            // call would repeat an id.
            EXPECT_EQ(counter, c.id) << c.before;
        }
    }
    // The host always gives the counter, and every transfer object shares it.
    Z91_FuncTransfer a;
    Z91_FuncTransfer b;
    ASSERT_NE(a.transferIdCounter, nullptr);
    EXPECT_EQ(a.transferIdCounter, b.transferIdCounter);
    // Follows from the shared counter: the first call moves it on before the second object reads
    // it.
    EXPECT_NE(a.NextTransferId(), b.NextTransferId());
}

// The first entry allocates ten slots, entries two to ten fill them, and the eleventh raises the
// capacity to twenty.
TEST_F(PendingCallTest, TheParameterTableGrowsByTen) {
    Z91_FuncTransfer transfer;
    Z91_TransferParam* entry = transfer.NewParam();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(transfer.paramCapacity, 10);
    EXPECT_EQ(entry->varIndex, -1);
    EXPECT_EQ(entry->sendNameId, -1);
    EXPECT_EQ(entry->connected, 0);
    // Nine more entries beside the one from NewParam make ten, which is exactly full and must not
    // grow the table yet.
    for (int i = 1; i < 10; ++i) transfer.AddParamByName("Gain", i, 0, i);
    EXPECT_EQ(transfer.paramCapacity, 10);
    // Asking for fewer slots than there are must not shrink the table, as that would cut off
    // entries in use.
    transfer.ReserveParams(5);
    EXPECT_EQ(transfer.paramCapacity, 10);
    Z91_TransferParam* eleventh = transfer.AddParamByName("Offset", 0, 0, 3);
    EXPECT_EQ(transfer.paramCapacity, 20);
    EXPECT_EQ(transfer.paramCount, 11);
    EXPECT_EQ(transfer.params[10], eleventh);
    // Both arguments have to match: the same name id with 1 in place of 0 finds nothing.
    EXPECT_EQ(transfer.FindParam(eleventh->nameId, 0), eleventh);
    EXPECT_EQ(transfer.FindParam(eleventh->nameId, 1), nullptr);
    // A name has one id, whichever transfer object registers it.
    Z91_FuncTransfer other;
    EXPECT_EQ(other.AddParamByName("Offset", 0, 0, 0)->nameId, eleventh->nameId);
    // Gives up the table itself and does not merely reset the count, hence the null pointer and
    // the capacity of 0.
    transfer.ClearParams();
    EXPECT_EQ(transfer.params, nullptr);
    EXPECT_EQ(transfer.paramCapacity, 0);
}

TEST_F(PendingCallTest, DestructionFreesFullQueuesTheTableAndTheReceiverList) {
    host::HostBlock& block = Bare("b");
    char text[] = "f";
    char* texts[] = {text, text};
    KivHandle list = 0;
    {
        // The inner scope makes the destructor run before the checks below.
        Z91_FuncTransfer transfer;
        transfer.RebuildReceivers(block.handle, BareFuncOut);
        // Saved now because the transfer no longer exists when the deleted handles are compared.
        list = transfer.receiverList;
        EXPECT_NE(list, 0);
        for (int i = 0; i < 3; ++i) transfer.parameterQueue.Add(block.handle, i);
        AcceptFunctionRecord record{sizeof(AcceptFunctionRecord), 0, texts, 2, 0, 0, 1, nullptr};
        transfer.QueueFunctionCall(block.handle, &record);
        transfer.QueueFunctionCall(block.handle, &record);
        transfer.AddParamByName("Gain", 0, 0, BareGain);
        // Last statement of the scope, so what the log holds afterwards comes from destruction and
        // not from the setup.
        host::CallLog::Instance().Clear();
    }
    // Three parameter calls and two function calls were still waiting; destruction must discard
    // them without running them.
    EXPECT_EQ(host::CallLog::Instance().Count("kivCallBlockFunction"), 0u);
    // One that never scanned hands the host a null handle.
    { Z91_FuncTransfer unused; }
    std::vector<std::string> deleted;
    for (const host::ServiceCall& call : host::CallLog::Instance().Calls())
        if (call.name == "kivDeleteObject") deleted.push_back(call.args.at(0));
    // The order matters: the scanned transfer goes first with its list handle, then the unused one
    // with 0.
    EXPECT_EQ(deleted, (std::vector<std::string>{std::to_string(list), "0"}));
}

// A field counts when its offset plus its width is no more than the declared size. At offset 48
// with width 4 the end is 52, so size 52 covers it and 51 does not.
TEST(RecordHasFieldTest, AFieldCountsOnlyWhenTheDeclaredSizeCoversIt) {
    const unsigned char record[64] = {};
    struct Case {
        int32_t size;
        int offset;
        int32_t width;
        bool has;
    };
    // The negative width is a trap for a plain sum: 16 + -1 = 15 lies within 20, yet the answer
    // must be no. Negative sizes cover nothing, down to INT_MIN.
    const Case cases[] = {
        {20, 16, 4, true},      {20, 20, 4, false},     {52, 48, 4, true},   {51, 48, 4, false},
        {4, 0, 4, true},        {3, 0, 4, false},       {0, 0, 4, false},    {-1, 16, 4, false},
        {INT_MIN, 0, 4, false}, {INT_MAX, 16, 4, true}, {20, 16, -1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Z91_RecordHasField(record, c.size, record + c.offset, c.width), c.has)
            << c.size << " " << c.offset << " " << c.width;
    // The offset here is -8, and -8 + 4 would pass a check of the upper end alone, so the lower
    // end has to be checked too.
    EXPECT_FALSE(Z91_RecordHasField(record + 8, 52, record, 4)) << "a field before the record";
    EXPECT_FALSE(Z91_RecordHasField(nullptr, 52, record, 4));
}

}  // namespace
