/*
 * Builds the small block diagrams that the tests run on and reads back what the host recorded.
 * Evaluator gives a block its own model file under models_, Feeder and Link wire blocks together,
 * and SetInputs fills the function's variables. Calls and CalledBlocks filter the host's shared
 * call log, so a test that counts the calls of one step clears the log just before it.
 */
#include "tests/integration/simplecalc/SimpleCalcFixture.h"

#include "host/PathRoots.h"
#include "host/ServicesCalc.h"
#include "host/ServicesModels.h"
#include "tool/ModelFileFormat.h"

namespace fs = std::filesystem;

void SimpleCalcTest::SetUp() {
    HostFixture::SetUp();
    // The blocks reach the stand-in tool in the plug-in folder and the templates in the sources.
    ASSERT_TRUE(host::SetPathRoots({KIV_PLUGIN_DIR, "", KIV_SOURCE_DIR "/tool/include", ""}));
    host::SetStdIconSize(16, 16);  // the size the expected icon positions assume
}

// Asks the host at each use and keeps no reference, so the first Evaluator after an unload loads
// the plug-in again.
host::PluginLibrary& SimpleCalcTest::Plugin() {
    return host::Host::Instance().LoadPlugin(fs::path(KIV_PLUGIN_DIR) / "evaluator7.so");
}

// The block's name picks its model file, so two blocks of one test need different names or the
// second overwrites the first one's file.
host::HostBlock& SimpleCalcTest::Evaluator(const std::string& name) {
    host::HostBlock& block = host::Host::Instance().CreateBlock(Plugin(), name);
    fs::copy_file(fs::path(KIV_PLUGIN_DIR) / "Z91_FCalc7.mdl", ModelFile(block), fs::copy_options::overwrite_existing);
    // One module per block, so that each rebuild is a command of its own.
    host::SetBlockModel(block.handle, {block.handle, ModelFile(block).string(), block.handle});
    host::SetModelModule(block.handle, "module " + name, "");
    return block;
}

host::HostBlock& SimpleCalcTest::Feeder(const std::string& name) {
    host::BlockDescription description;
    description.model = "Feeder";
    description.variables = {{"Source", "D", host::Direction::Output}};
    return host::Host::Instance().CreateBareBlock(description, name);
}

// Both names must exist in their block's description, as the results of Find are dereferenced
// unchecked.
void SimpleCalcTest::Link(host::HostBlock& from, const char* out, host::HostBlock& to, const char* in) {
    host::Host::Instance().AddLink(from.handle, *from.description.Find(out), to.handle, *to.description.Find(in));
}

fs::path SimpleCalcTest::ModelFile(const host::HostBlock& block) const {
    return models_.Path() / (block.name + ".mdl");
}

// Gives the first extracted text, or an empty string when extraction fails or finds none.
std::string SimpleCalcTest::ModelText(const host::HostBlock& block) const {
    const auto texts = z91tool::Extract(ReadText(ModelFile(block)));
    return texts && !texts->empty() ? texts->front() : std::string();
}

// The name has 250 + 4 = 254 characters, one below the usual limit of 255, so the file itself can
// exist but a name two characters longer cannot. ModelFile still returns the earlier path
// afterwards.
void SimpleCalcTest::GiveUnwritableModelFile(const host::HostBlock& block) const {
    const fs::path path = models_.Path() / (std::string(250, 'm') + ".mdl");
    fs::copy_file(ModelFile(block), path);
    host::SetBlockModel(block.handle, {block.handle, path.string(), block.handle});
}

// The limits and the step come first here, although they are last in the block's layout.
void SimpleCalcTest::SetInputs(const host::HostBlock& block, const double (&inputs)[9]) {
    const char* names[] = {
        "z91_1E100000_min", "z91_1E100000_max", "z91_1E100000_step", "y", "a", "b", "xmax", "c", "k"};
    for (int i = 0; i < 9; ++i) SetVariable<double>(block, names[i], inputs[i]);
}

std::vector<host::ServiceCall> SimpleCalcTest::Calls(const char* service) {
    std::vector<host::ServiceCall> calls;
    for (const host::ServiceCall& call : host::CallLog::Instance().Calls())
        if (call.name == service) calls.push_back(call);
    return calls;
}

std::vector<KivHandle> SimpleCalcTest::CalledBlocks() {
    std::vector<KivHandle> blocks;
    for (const host::ServiceCall& call : Calls("kivCallBlockFunction")) blocks.push_back(std::stoi(call.args.at(0)));
    return blocks;
}
