// Function transfer: where a link end points, who counts as a source, and the order in which one
// propagation is delivered.
#include <string>
#include <vector>

#include "support/exchange/Z91FuncTransfer.h"
#include "support/strings/Z91StringArray.h"
#include "tests/unit/exchange/ExchangeFixture.h"

namespace {

using FunctionTransferTest = ExchangeTest;

// A name without an index, or with an unfinished one such as "X[", stands for element 0. For type
// 'M' the answer is -1 whatever the index says. A negative index is kept, and 99999999999, too
// large for 32 bits, is held at INT32_MAX.
TEST_F(FunctionTransferTest, ALinkEndNamesItsElement) {
    struct Case {
        const char* name;
        char type;
        int32_t element;
    };
    for (const Case& c : {Case{"FuncIn", 'C', 0}, Case{"X[3]", 'D', 3}, Case{"X[", 'D', 0}, Case{"X[-2]", 'I', -2},
                          Case{"X", 'M', -1}, Case{"X[2]", 'M', -1}, Case{"X[99999999999]", 'D', INT32_MAX}}) {
        ConnectionPoint end{};
        end.varName = c.name;
        end.varType = c.type;
        EXPECT_EQ(Z91_LinkEndElement(&end), c.element) << c.name;
    }
}

// Kept outside the tests because the recording function is a plain C callback and can capture
// nothing. A test has to clear it before use.
std::vector<int32_t> queuedTargets;

// Takes the place of real delivery: it notes the target element and calls no block, so a test sees
// what would have been sent.
extern "C" void RecordFunctionCall(void* /*collector*/, KivHandle /*block*/, const AcceptFunctionRecord* record) {
    queuedTargets.push_back(record->targetElement);
}

TEST_F(FunctionTransferTest, TheSenderSkipsEndsWithoutANameAndOutputs) {
    char text[] = "f";
    char* texts[] = {text};
    Z91_Propagation propagation{RecordFunctionCall, nullptr, 1};
    // The callback receives this through an untyped pointer, so the members must keep the order
    // and types that it reads.
    struct Data {
        char** texts;
        int32_t count;
        const char* name;
        int32_t id;
        int32_t mode;
        Z91_Propagation* propagation;
    } data{texts, 1, "FuncOut", 2, 0, &propagation};
    ConnectionPoint out{};
    out.isOutput = 1;
    out.varName = "FuncOut";
    out.varType = 'C';
    ConnectionPoint in{};
    in.varName = "X[4]";
    in.varType = 'D';
    queuedTargets.clear();
    // The callback returns 1 both for an end it queues and for one it skips, so the return value
    // alone does not tell them apart; only missing data gives 0. The recorded targets make the
    // difference visible.
    EXPECT_EQ(SendFunctionCallback(&out, &in, &data), 1);
    in.varName = nullptr;
    EXPECT_EQ(SendFunctionCallback(&out, &in, &data), 1);
    in.varName = "X";
    in.isOutput = 1;
    EXPECT_EQ(SendFunctionCallback(&out, &in, &data), 1);
    EXPECT_EQ(SendFunctionCallback(&out, &in, nullptr), 0);
    // Of the three ends only "X[4]" has a name and is an input, so a single target, 4, is
    // recorded.
    EXPECT_EQ(queuedTargets, (std::vector<int32_t>{4}));
}

// The order of calls must be b, c, d: both direct receivers come before d, which is two links
// away. Following each branch to its end would give b, d, c.
TEST_F(FunctionTransferTest, APropagationIsDeliveredBreadthFirstInsideTheSendersCall) {
    // a feeds b and c, b feeds d; b and d are built from the other plug-in.
    host::HostBlock& a = Relay("a");
    host::HostBlock& b = Relay("b", "relaytwin");
    host::HostBlock& c = Relay("c");
    host::HostBlock& d = Relay("d", "relaytwin");
    Link(a, "FuncOut", b, "FuncIn");
    Link(a, "FuncOut", c, "FuncIn");
    Link(b, "FuncOut", d, "FuncIn");
    SetVariable<int32_t>(a, "Function", 8);
    host::CallLog::Instance().Clear();
    Z91_SendFunction(a.handle, 1, 0, "relay function 8", nullptr);
    // Read directly after the send, with no event or further step between, so the deliveries must
    // have taken place before Z91_SendFunction returned.
    EXPECT_EQ(CalledBlocks(), (std::vector<KivHandle>{b.handle, c.handle, d.handle}));
    for (host::HostBlock* block : {&b, &c, &d}) {
        EXPECT_EQ(GetVariable<int32_t>(*block, "Rewrites"), 1) << block->name;
        EXPECT_EQ(GetVariable<uint8_t>(*block, "Loop"), 0) << block->name;
    }
}

TEST_F(FunctionTransferTest, OnlyABlockWithoutASourceResends) {
    host::HostBlock& source = Relay("source");
    host::HostBlock& fed = Relay("fed");
    host::HostBlock& free = Relay("free");
    host::HostBlock& sink = Relay("sink");
    Link(source, "FuncOut", fed, "FuncIn");
    Link(fed, "FuncOut", sink, "FuncIn");
    EXPECT_TRUE(Z91_HasFuncSource(fed.handle, 0));
    EXPECT_FALSE(Z91_HasFuncSource(free.handle, 0));
    // Clearing the log here lets the check after the next question show that asking for a source
    // calls no block.
    host::CallLog::Instance().Clear();
    EXPECT_FALSE(Z91_HasFuncSource(fed.handle, 99)) << "no such variable";
    EXPECT_TRUE(CalledBlocks().empty());
    // As fed has a source of its own, this must send nothing, and sink stays without a rewrite.
    Z91_ResendFunction(fed.handle, 0, 1, 0, "relay function 1");
    EXPECT_EQ(GetVariable<int32_t>(sink, "Rewrites"), 0);

    Z91_IntArray elements;
    // Starts at a value that is not the expected answer, so the 1 checked below must have been
    // written by the call. The link to FuncIn names no element and is reported as feeding the
    // whole variable, with an empty list of elements.
    int32_t whole = -1;
    EXPECT_TRUE(Z91_FindFuncSourceElements(fed.handle, 0, &elements, &whole));
    EXPECT_EQ(whole, 1);
    EXPECT_EQ(elements.count, 0);
}

// A host without the transfer counter gives every propagation id 0, which a block that has seen
// no transfer yet already holds: the function stops at its first receiver, a ring included.
TEST_F(FunctionTransferTest, AFunctionComesRoundARingWhenItCarriesTheLastIdSeen) {
    struct Case {
        const char* what;
        bool propagation;
        int32_t id;
        int32_t last;
        bool ring;
        int32_t lastAfter;
    };
    // Id 5 after 0 is new and becomes the last one seen; 5 after 5 has come round. Without a
    // propagation nothing is compared, and the stored 3 stays.
    for (const Case& c : {Case{"no propagation", false, 0, 3, false, 3}, Case{"a new id", true, 5, 0, false, 5},
                          Case{"the id seen last", true, 5, 5, true, 5}, Case{"id 0, none seen", true, 0, 0, true, 0},
                          Case{"id 0 after another", true, 0, 5, false, 0}}) {
        // A new object for each case, so that the only id it remembers is the one set on the next
        // line.
        Z91_FuncTransfer transfer;
        transfer.lastTransferId = c.last;
        Z91_Propagation propagation{RecordFunctionCall, nullptr, c.id};
        EXPECT_EQ(transfer.ComesRoundARing(c.propagation ? &propagation : nullptr), c.ring) << c.what;
        EXPECT_EQ(transfer.lastTransferId, c.lastAfter) << c.what;
    }
}

std::vector<std::string> queuedTexts;

// Records the texts of a record in order. A null entry becomes "(null)", because a std::string
// cannot be built from a null pointer.
extern "C" void RecordFunctionTexts(void* /*collector*/, KivHandle /*block*/, const AcceptFunctionRecord* record) {
    for (int32_t i = 0; i < record->count; ++i)
        queuedTexts.emplace_back(record->texts[i] != nullptr ? record->texts[i] : "(null)");
}

// An overlay entry with an empty text leaves the given text in place; the others replace it or
// lengthen the list.
TEST_F(FunctionTransferTest, AnOverlayReplacesOnlyTheTextsItHolds) {
    host::HostBlock& a = Bare("a");
    host::HostBlock& b = Bare("b");
    Link(a, "FuncOut", b, "FuncIn");
    // The texts are passed as char**, so they need writable arrays; a string literal would be
    // const.
    char first[] = "f0";
    char second[] = "f1";
    char* texts[] = {first, second};
    Z91_StringArray overlay;
    // Item 0 is left empty, so "f0" stays. Item 1 replaces "f1" with "g1", and item 2 lies past
    // the two given texts and makes the list three long.
    overlay.Grow(2);
    overlay.items[1]->Assign("g1");
    overlay.items[2]->Assign("g2");
    Z91_Propagation propagation{RecordFunctionTexts, nullptr, 1};
    queuedTexts.clear();
    Z91_SendFunctionTextsMerged(a.handle, BareFuncOut, 0, texts, 2, &overlay, &propagation);
    EXPECT_EQ(queuedTexts, (std::vector<std::string>{"f0", "g1", "g2"}));
}

// The pointer stays set throughout and only the stated size shrinks, to just before the field. A
// null answer then shows that the size decides whether the field is read. A null record also gives
// null.
TEST_F(FunctionTransferTest, AShortRecordCarriesNoPropagation) {
    AcceptFunctionRecord record{};
    Z91_Propagation propagation{};
    record.propagation = &propagation;
    record.size = static_cast<int32_t>(sizeof record);
    EXPECT_EQ(Z91_GetPropagation(&record), &propagation);
    record.size = static_cast<int32_t>(offsetof(AcceptFunctionRecord, propagation));
    EXPECT_EQ(Z91_GetPropagation(&record), nullptr);
    EXPECT_EQ(Z91_GetPropagation(nullptr), nullptr);
}

}  // namespace
