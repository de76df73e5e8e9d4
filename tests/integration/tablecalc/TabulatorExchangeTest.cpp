// Tabulator blocks passing functions and parameter values along their function links, as the
// host loads them: each block works on its own copy of its deliverable's default model file, which
// the stand-in tool rewrites when the block takes another block's function.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/CallLog.h"
#include "host/Host.h"
#include "host/ServicesModels.h"
#include "plugins/tabulator10/DefaultModelText.h"
#include "plugins/tabulator9/DefaultModelText.h"
#include "tests/ScratchFolder.h"
#include "tests/unit/exchange/ExchangeFixture.h"
#include "tool/ModelFileFormat.h"

namespace {

namespace fs = std::filesystem;

class TabulatorExchangeTest : public ExchangeTest {
protected:
    // A block of the deliverable on a copy of its default model file, with a module of its own so
    // that each rebuild is a command of its own.
    host::HostBlock& Tabulator(const std::string& plugin, const std::string& name) {
        host::Host& host = host::Host::Instance();
        host::HostBlock& block =
            host.CreateBlock(host.LoadPlugin(std::string(KIV_PLUGIN_DIR) + "/" + plugin + ".so"), name);
        const std::string number = plugin.substr(plugin.find_first_of("0123456789"));
        fs::copy_file(fs::path(KIV_PLUGIN_DIR) / ("QevZ91RhoTableCalc" + number + ".mdl"), ModelFile(block));
        host::SetBlockModel(block.handle, {block.handle, ModelFile(block).string(), block.handle});
        host::SetModelModule(block.handle, "module " + name, "");
        SetVariable<uint8_t>(block, "Permissions_changed", 1);
        return block;
    }
    // The function texts the block's model file carries.
    std::vector<std::string> Functions(const host::HostBlock& block) const {
        return z91tool::Extract(ReadText(ModelFile(block))).value_or(std::vector<std::string>{"unreadable"});
    }
    static void Send(host::HostBlock& block, uint32_t event, void* extra = nullptr) {
        host::Host::Instance().SendEvent(block, event, extra);
    }
};

TEST_F(TabulatorExchangeTest, AFunctionTravelsDownAChainRewritingEachModelFileOnce) {
    host::HostBlock& first = Tabulator("tabulator10", "first");
    host::HostBlock& second = Tabulator("tabulator9", "second");
    host::HostBlock& third = Tabulator("tabulator3", "third");
    Link(first, "FuncOut", second, "FuncIn");
    Link(second, "FuncOut", third, "FuncIn");

    Send(first, BLOCK_EVENT_SEND_FUNCTION);
    const std::vector<std::string> sent{tabulator10::DefaultModelText};
    EXPECT_EQ(Functions(first), sent);
    EXPECT_EQ(Functions(second), sent);
    EXPECT_EQ(Functions(third), sent);
    // Both rebuilds waited until the host's event had returned.
    const std::vector<host::HostCommand>& rebuilt = host::ExecutedCommands();
    ASSERT_EQ(rebuilt.size(), 2u);
    EXPECT_EQ(rebuilt[0].text, "module second\n");
    EXPECT_EQ(rebuilt[1].text, "module third\n");
    // Taking a function starts no table.
    EXPECT_EQ(GetVariable<uint8_t>(second, "Start"), 0);

    // The same function again changes nothing.
    Send(first, BLOCK_EVENT_SEND_FUNCTION);
    EXPECT_EQ(host::ExecutedCommands().size(), 2u);
    // A block that has a source does not send on its own: it only asks its source.
    host::CallLog::Instance().Clear();
    Send(second, BLOCK_EVENT_SEND_FUNCTION);
    for (const host::ServiceCall& call : host::CallLog::Instance().Calls()) {
        if (call.name == "kivCallBlockFunction") {
            EXPECT_EQ(call.args.at(0), std::to_string(first.handle));
        }
    }
}

// The evaluator is built on tabulator10's function: it takes that function as its own, writes
// nothing, still passes it on and asks to be calculated.
TEST_F(TabulatorExchangeTest, AnEvaluatorTakesItsOwnFunctionWithoutARewriteAndIsStarted) {
    host::Host& host = host::Host::Instance();
    host::HostBlock& first = Tabulator("tabulator10", "first");
    host::HostBlock& evaluator =
        host.CreateBlock(host.LoadPlugin(std::string(KIV_PLUGIN_DIR) + "/evaluator7.so"), "evaluator");
    fs::copy_file(fs::path(KIV_PLUGIN_DIR) / "Z91_FCalc7.mdl", ModelFile(evaluator));
    host::SetBlockModel(evaluator.handle, {evaluator.handle, ModelFile(evaluator).string(), evaluator.handle});
    host::SetModelModule(evaluator.handle, "module evaluator", "");
    host::HostBlock& last = Tabulator("tabulator9", "last");
    Link(first, "FuncOut", evaluator, "FuncIn");
    Link(evaluator, "FuncOut", last, "FuncIn");
    const std::string evaluatorFile = ReadText(ModelFile(evaluator));
    ASSERT_EQ(GetVariable<uint8_t>(evaluator, "Start"), 0);

    Send(first, BLOCK_EVENT_SEND_FUNCTION);
    EXPECT_EQ(ReadText(ModelFile(evaluator)), evaluatorFile);
    EXPECT_EQ(GetVariable<uint8_t>(evaluator, "Start"), 1);
    // Passed on unchanged: only the block behind the evaluator is rewritten and rebuilt.
    EXPECT_EQ(Functions(last), std::vector<std::string>{tabulator10::DefaultModelText});
    const std::vector<host::HostCommand>& rebuilt = host::ExecutedCommands();
    ASSERT_EQ(rebuilt.size(), 1u);
    EXPECT_EQ(rebuilt[0].text, "module last\n");
}

TEST_F(TabulatorExchangeTest, AChangedLinkedParameterStartsTheReceiversNextBuild) {
    host::HostBlock& source = Bare("source");
    host::HostBlock& sender = Tabulator("tabulator9", "sender");
    host::HostBlock& receiver = Tabulator("tabulator10", "receiver");
    Link(source, "Source", sender, "a");
    Link(sender, "FuncOut", receiver, "FuncIn");
    SetVariable<double>(receiver, "Arg_max", 0.0);  // a one-point table
    Send(sender, BLOCK_EVENT_CALCULATE);
    Send(receiver, BLOCK_EVENT_CALCULATE);
    SetVariable<uint8_t>(receiver, "Started", 0);
    SetVariable<uint8_t>(receiver, "Start", 0);

    SetVariable<double>(sender, "a", 3.5);
    SetVariable<uint8_t>(sender, "Inputs_changed", 1);
    Send(sender, BLOCK_EVENT_CALCULATE);
    EXPECT_EQ(GetVariable<double>(receiver, "a"), 3.5);
    EXPECT_EQ(GetVariable<uint8_t>(receiver, "Start"), 1);
    EXPECT_EQ(GetVariable<uint8_t>(receiver, "Start_param"), 1);

    Send(receiver, BLOCK_EVENT_CALCULATE);
    EXPECT_EQ(GetVariable<uint8_t>(receiver, "Started"), 1);
    EXPECT_EQ(GetVariable<uint8_t>(receiver, "Start_param"), 0);
    EXPECT_EQ(GetVariable<uint8_t>(receiver, "Finished"), 1);

    // An unchanged value raises neither.
    SetVariable<uint8_t>(receiver, "Start", 0);
    SetVariable<uint8_t>(sender, "Inputs_changed", 1);
    Send(sender, BLOCK_EVENT_CALCULATE);
    EXPECT_EQ(GetVariable<uint8_t>(receiver, "Start"), 0);
    EXPECT_EQ(GetVariable<uint8_t>(receiver, "Start_param"), 0);
}

}  // namespace
