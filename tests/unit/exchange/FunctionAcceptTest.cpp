// Acceptance of a received function through the host, with the relays' model files rewritten by
// the stand-in tool: what is written, when the models are rebuilt, and what a refusal stops.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "abi/BlockAbi.h"
#include "host/ServicesModels.h"
#include "support/exchange/Z91FuncTransfer.h"
#include "support/presentation/Z91Language.h"
#include "tests/unit/exchange/ExchangeFixture.h"
#include "tool/ModelFileFormat.h"

namespace {

// Used by the tests that call the acceptance functions themselves; those that send along links do
// not pass it.
constexpr char Template[] = "$KIVINCLUDE$\\KivZ91Rho\\QevZ91RhoSimpleCalc.mdl";

// The helpers look at a transfer from three sides: the functions now in a model file, the commands
// the host has carried out, and the service calls it has logged. The log and the list of commands
// grow until a test clears them, each by a call of its own.
class FunctionAcceptTest : public ExchangeTest {
protected:
    // The function texts in a relay's model file; empty when it has none or is not well formed.
    std::vector<std::string> Functions(const host::HostBlock& relay) const {
        const auto texts = z91tool::Extract(ReadText(ModelFile(relay)));
        return texts ? *texts : std::vector<std::string>{};
    }
    // A rebuild command carries the path of the model file as its name, so the list tells which
    // models were rebuilt and in what order.
    static std::vector<std::string> RebuiltFiles() {
        std::vector<std::string> files;
        for (const host::HostCommand& command : host::ExecutedCommands()) files.push_back(command.name);
        return files;
    }
    static int CallsTo(const char* service) {
        int n = 0;
        for (const host::ServiceCall& call : host::CallLog::Instance().Calls()) n += call.name == service ? 1 : 0;
        return n;
    }
    static std::vector<std::string> Messages() {
        std::vector<std::string> texts;
        for (const host::ServiceCall& call : host::CallLog::Instance().Calls())
            if (call.name == "kivBlockMessageBox") texts.push_back(call.args.at(1));
        return texts;
    }
};

TEST_F(FunctionAcceptTest, AChainRewritesEachReceiverOnceAndRebuildsAfterTheOuterEvent) {
    // a feeds b, b feeds c and d; b and d are built from the other plug-in.
    host::HostBlock& a = Relay("a");
    host::HostBlock& b = Relay("b", "relaytwin");
    host::HostBlock& c = Relay("c");
    host::HostBlock& d = Relay("d", "relaytwin");
    Link(a, "FuncOut", b, "FuncIn");
    Link(b, "FuncOut", c, "FuncIn");
    Link(b, "FuncOut", d, "FuncIn");
    // The number ends up in the text sent: 7 is expected to arrive as "relay function 7".
    SetVariable<int32_t>(a, "Function", 7);

    // The rebuilds are carried out once the outermost event, a's, has returned.
    host::Host::Instance().SendEvent(a, BLOCK_EVENT_SEND_FUNCTION);
    EXPECT_EQ(RebuiltFiles(),
              (std::vector<std::string>{ModelFile(b).string(), ModelFile(c).string(), ModelFile(d).string()}));
    // One rewrite and one acceptance per block show that the function reached each receiver once,
    // and Loop stays 0 because this network has no ring.
    for (host::HostBlock* block : {&b, &c, &d}) {
        EXPECT_EQ(Functions(*block), std::vector<std::string>{"relay function 7"}) << block->name;
        EXPECT_EQ(GetVariable<int32_t>(*block, "Rewrites"), 1) << block->name;
        EXPECT_EQ(GetVariable<int32_t>(*block, "Accepts"), 1) << block->name;
        EXPECT_EQ(GetVariable<uint8_t>(*block, "Loop"), 0) << block->name;
    }
    EXPECT_FALSE(std::filesystem::exists(ModelFile(a))) << "the first sender keeps its file";

    // The same text again is passed on but asks the tool for nothing.
    host::ForgetExecutedCommands();
    // Calls and commands are kept apart, so both are cleared; otherwise the checks below would
    // count those of the first send.
    host::CallLog::Instance().Clear();
    host::Host::Instance().SendEvent(a, BLOCK_EVENT_SEND_FUNCTION);
    EXPECT_EQ(CalledBlocks(), (std::vector<KivHandle>{b.handle, c.handle, d.handle}));
    EXPECT_EQ(CallsTo("kivExecToolExt"), 0);
    EXPECT_TRUE(host::ExecutedCommands().empty());
    // Accepts counts unchanged texts as well, so it reaches 2 although the tool was not asked
    // again.
    EXPECT_EQ(GetVariable<int32_t>(d, "Accepts"), 2);
    EXPECT_TRUE(Messages().empty());
}

// The chain is a to b to tail. When the rewrite for b is refused, b must keep its file as it was,
// count nothing, show a single message and leave tail uncalled.
TEST_F(FunctionAcceptTest, ARefusedRewriteShowsTheErrorRebuildsNothingAndStopsTheChain) {
    struct Case {
        const char* name;
        const char* modelFile;  // b's model file before the send; null: none
        const char* text;
    };
    // The refusal has a different cause each time: first the file already there holds an END
    // marker alone, then the file is missing and the text sent carries such a marker on a line of
    // its own.
    const Case cases[] = {
        {"model file not well formed", "//@Z91 END 0\n", "relay function 7"},
        {"text the tool refuses", nullptr, "relay function 7\n//@Z91 END 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::HostBlock& a = Relay("a");
        host::HostBlock& b = Relay("b", "relaytwin");
        host::HostBlock& tail = Relay("tail");
        Link(a, "FuncOut", b, "FuncIn");
        Link(b, "FuncOut", tail, "FuncIn");
        const std::filesystem::path file = ModelFile(b);
        // Binary mode writes the bytes as given, so that the file can be compared unchanged
        // afterwards.
        if (c.modelFile != nullptr) std::ofstream(file, std::ios::binary) << c.modelFile;
        const std::string before = ReadText(file);
        host::CallLog::Instance().Clear();

        // Sending directly, not through an event of a, lets the case choose the text freely.
        Z91_SendFunction(a.handle, 1, 0, c.text, nullptr);

        EXPECT_EQ(CalledBlocks(), std::vector<KivHandle>{b.handle}) << "not passed on";
        EXPECT_EQ(Messages(), std::vector<std::string>{Z91_Messages::FunctionConnAcceptError.fallback});
        EXPECT_TRUE(host::ExecutedCommands().empty());
        EXPECT_EQ(ReadText(file), before);
        EXPECT_EQ(GetVariable<int32_t>(b, "Accepts"), 0);
        EXPECT_EQ(GetVariable<int32_t>(b, "Rewrites"), 0);
        // The next case creates blocks with the same names, and a name decides the model file, so
        // both the blocks and the file have to go.
        host::Host::Instance().DestroyAllBlocks();
        std::filesystem::remove(file);
    }
}

// Hands records straight to Z91_AcceptFunction, with no sender or link, to show which are turned
// away before anything is written. Acceptance and writing are checked apart, because a text equal
// to the current one is accepted without being written.
TEST_F(FunctionAcceptTest, OnlyARecordForTheWholeFunctionOrElementZeroIsTaken) {
    host::HostBlock& block = Relay("block");
    char text[] = "relay function 3";
    char* texts[] = {text};
    char* noText[] = {nullptr};
    constexpr auto Full = static_cast<int32_t>(sizeof(AcceptFunctionRecord));
    // The size of a record that ends just before targetElement, so the receiver cannot tell from
    // it which element is meant.
    constexpr auto Short = static_cast<int32_t>(offsetof(AcceptFunctionRecord, targetElement));
    struct Case {
        AcceptFunctionRecord record;
        const char* current;
        int32_t accepted;
        bool written;
    };
    // In order: a short record, no list of texts, a count of 0, a null first text, and element 1
    // are all refused. The text already held is accepted for element 0 and nothing is written.
    // Last, -1 means the whole function, and its new text is written.
    const Case cases[] = {
        {{Short, 0, texts, 1, 0, 0, 0, nullptr}, "", 0, false},
        {{Full, 0, nullptr, 1, 0, 0, 0, nullptr}, "", 0, false},
        {{Full, 0, texts, 0, 0, 0, 0, nullptr}, "", 0, false},
        {{Full, 0, noText, 1, 0, 0, 0, nullptr}, "", 0, false},
        {{Full, 0, texts, 1, 0, 1, 0, nullptr}, "", 0, false},
        {{Full, 0, texts, 1, 0, 0, 0, nullptr}, "relay function 3", 1, false},
        {{Full, 0, texts, 1, 0, -1, 0, nullptr}, "", 1, true},
    };
    for (const Case& c : cases) {
        // Without this the file written by one case would make a later one look written too.
        // Removing a file that is not there is no error.
        std::filesystem::remove(ModelFile(block));
        Z91_String holder;
        // A starting text of its own shows whether the holder was touched: it takes the new text
        // only when the function is written.
        holder.Assign("old");
        host::CallLog::Instance().Clear();
        EXPECT_EQ(Z91_AcceptFunction(block.handle, Template, &c.record, c.current, &holder), c.accepted)
            << c.record.size << " " << c.record.targetElement;
        EXPECT_EQ(std::filesystem::exists(ModelFile(block)), c.written);
        EXPECT_STREQ(holder.Text(), c.written ? "relay function 3" : "old");
        // A record that does not qualify is turned away silently, unlike a rewrite that the tool
        // refuses.
        EXPECT_TRUE(Messages().empty());
    }
    EXPECT_EQ(Z91_AcceptFunction(block.handle, Template, nullptr, "", nullptr), 0);
}

// The cases build on each other in one model file, so their order matters.
TEST_F(FunctionAcceptTest, AnElementIsWrittenUnlessItIsTheSame) {
    host::HostBlock& block = Relay("block");
    struct Case {
        int32_t element;
        const char* current;
        const char* text;
        int32_t accepted;
        int tool;  // requests to the tool
        std::vector<std::string> functions;
    };
    // Element -1 is refused without asking the tool. A null text matches a null current text, as
    // "f" matches "f", so both are accepted with no request. Then "f" is written as element 0 and
    // "g" is added as element 1, just past the end. Element 3 would leave a gap after those two,
    // so the tool refuses it and the list stays as it was.
    const Case cases[] = {
        {-1, nullptr, "f", 0, 0, {}},    {0, nullptr, nullptr, 1, 0, {}},
        {0, "f", "f", 1, 0, {}},         {0, "e", "f", 1, 1, {"f"}},
        {1, "e", "g", 1, 1, {"f", "g"}}, {3, nullptr, "h", 0, 1, {"f", "g"}},  // no such element: refused and shown
    };
    for (const Case& c : cases) {
        host::CallLog::Instance().Clear();
        EXPECT_EQ(Z91_AcceptFunctionElement(block.handle, Template, c.element, c.current, c.text), c.accepted)
            << c.element;
        EXPECT_EQ(CallsTo("kivExecToolExt"), c.tool) << c.element;
        // A message is due only when the tool was asked and refused; the refusal of element -1
        // comes earlier and shows none.
        EXPECT_EQ(Messages().size(), c.accepted == 0 && c.tool != 0 ? 1u : 0u) << c.element;
        if (c.tool != 0) {
            EXPECT_EQ(Functions(block), c.functions) << c.element;
        }
    }
}

}  // namespace
