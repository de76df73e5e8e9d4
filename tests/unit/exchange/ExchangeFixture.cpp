/*
 * Builds the small networks of blocks on which the exchange tests run, and reads back which blocks
 * were called. Blocks are created in the one host instance, joined by variable name, and observed
 * through the host's call log. A relay's name also decides its model file, so names must differ
 * within a test.
 */
#include "tests/unit/exchange/ExchangeFixture.h"

#include "host/BlockDescription.h"
#include "host/PathRoots.h"
#include "host/ServicesModels.h"
#include "host/ServicesTools.h"

void ExchangeTest::SetUp() {
    HostFixture::SetUp();
    // The relays reach the stand-in tool in the plug-in folder and its templates.
    ASSERT_TRUE(host::SetPathRoots({KIV_PLUGIN_DIR, "", KIV_SOURCE_DIR "/tool/include", ""}));
}

// The variables must stay in the order of BareVariable, whose values the tests pass as variable
// indices.
host::HostBlock& ExchangeTest::Bare(const std::string& name) {
    using host::Direction;
    host::BlockDescription description;
    description.model = "Bare";
    description.variables = {{"FuncIn", "C", Direction::Input},  {"FuncOut", "C", Direction::Output},
                             {"Gain", "D", Direction::Input},    {"Table", "MD", Direction::Input},
                             {"Source", "D", Direction::Output}, {"TableOut", "MD", Direction::Output}};
    return host::Host::Instance().CreateBareBlock(description, name);
}

host::HostBlock& ExchangeTest::Relay(const std::string& name, const char* plugin) {
    host::Host& host = host::Host::Instance();
    host::HostBlock& block =
        host.CreateBlock(host.LoadPlugin(std::string(KIV_PLUGIN_DIR) + "/" + plugin + ".so"), name);
    // One module per block, so that each rebuild is a command of its own.
    host::SetBlockModel(block.handle, {block.handle, ModelFile(block).string(), block.handle});
    host::SetModelModule(block.handle, "module " + name, "");
    return block;
}

std::filesystem::path ExchangeTest::ModelFile(const host::HostBlock& relay) const {
    return models_.Path() / (relay.name + ".mdl");
}

// Both names must exist in their block's description, since the result of Find is dereferenced at
// once.
void ExchangeTest::Link(host::HostBlock& from, const char* out, host::HostBlock& to, const char* in) {
    host::Host::Instance().AddLink(from.handle, *from.description.Find(out), to.handle, *to.description.Find(in));
}

// Reads the log since it was last cleared; a block called twice appears twice.
std::vector<KivHandle> ExchangeTest::CalledBlocks() {
    std::vector<KivHandle> blocks;
    for (const host::ServiceCall& call : host::CallLog::Instance().Calls())
        if (call.name == "kivCallBlockFunction") blocks.push_back(std::stoi(call.args.at(0)));
    return blocks;
}
