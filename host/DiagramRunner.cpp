/*
 * Turns a checked diagram into a run in phases that must keep their order: load the plug-ins,
 * create the blocks, write the initial values, look up the addresses of linked and recorded
 * variables, then step. An index b means the same block in diagram.blocks, plugins and blocks. In
 * each step values flow from an input row and the links into block variables, through the
 * calculate events, and out to the sink as text. A failure leaves as an exception, and RunBlocks
 * then destroys the blocks created so far.
 */
#include "host/DiagramRunner.h"

#include <cstring>

#include "abi/HostServices.h"
#include "framework/BlockVariables.h"
#include "host/Host.h"
#include "host/InputSeries.h"

namespace host {
namespace {

// The blocks of one run, destroyed in reverse order of creation whatever way the run ends.
class RunBlocks {
public:
    RunBlocks() = default;
    // The destructor ends the blocks, so a copy would end the same ones twice.
    RunBlocks(const RunBlocks&) = delete;
    RunBlocks& operator=(const RunBlocks&) = delete;
    ~RunBlocks() {
        // DestroyBlock sends the cleanup event first, so plug-in code runs here even while an
        // exception unwinds.
        for (auto it = blocks_.rbegin(); it != blocks_.rend(); ++it) Host::Instance().DestroyBlock((*it)->handle);
    }
    void Add(HostBlock& block) { blocks_.push_back(&block); }
    HostBlock& operator[](int index) const { return *blocks_[static_cast<std::size_t>(index)]; }

private:
    std::vector<HostBlock*> blocks_;
};

struct Carry {
    const unsigned char* from;
    unsigned char* to;
    int width;  // 0 for a matrix
    // Borrowed from the diagram's link; used only in the message for a failed copy.
    const std::string* what;
};

struct Recorded {
    const unsigned char* address;
    char type;  // scalars: the type letter; matrices: the element letter
    std::string name;
};

}  // namespace

void RunDiagram(const Diagram& diagram, bool everyStep, RunSink& sink) {
    Host& host = Host::Instance();

    // Load every plug-in first, so that an incompatible one stops the run before any block exists.
    std::vector<PluginLibrary*> plugins;
    for (const DiagramBlock& block : diagram.blocks) {
        PluginLibrary* plugin = nullptr;
        try {
            // Blocks that name the same library get the same PluginLibrary back, so plugins may
            // hold one pointer several times.
            plugin = &host.LoadPlugin(block.library, block.description);
        } catch (const HostError& e) {
            throw DiagramError(diagram.file, block.line, e.what());
        }
        // Loading can succeed and still leave the library marked incompatible. CreateBlock would
        // refuse it too, but only after earlier blocks had run their init events.
        if (plugin->Incompatible())
            throw DiagramError(
                diagram.file, block.line,
                "plug-in " + block.plugin + " is incompatible with this host: it could not bind every host service");
        plugins.push_back(plugin);
    }

    RunBlocks blocks;
    for (std::size_t b = 0; b < diagram.blocks.size(); ++b) {
        const DiagramBlock& block = diagram.blocks[b];
        try {
            // A block whose variables the plug-in rejects is destroyed by CreateBlock before it
            // throws, so only accepted blocks are added.
            blocks.Add(host.CreateBlock(*plugins[b], block.name));
        } catch (const HostError& e) {
            throw DiagramError(diagram.file, block.line, e.what());
        }
    }

    const auto address = [&](const VariableRef& ref) { return blocks[ref.block].VariableAddress(ref.variable); };

    // Written after the init events, so these values replace whatever a plug-in stored there while
    // initialising.
    for (std::size_t b = 0; b < diagram.blocks.size(); ++b) {
        const DiagramBlock& block = diagram.blocks[b];
        for (const InitialValue& value : block.init) {
            const VariableDescription& variable = block.description.variables[static_cast<std::size_t>(value.variable)];
            unsigned char* target = blocks[static_cast<int>(b)].VariableAddress(value.variable);
            if (variable.IsMatrix()) {
                if (!StoreMatrix(target, value.matrix, variable.type[1]))
                    throw HostError("cannot make the initial matrix of " + block.name + "." + variable.name);
            } else {
                std::memcpy(target, value.scalar.bytes, static_cast<std::size_t>(value.scalar.width));
            }
        }
    }

    std::vector<Carry> carries;
    for (const DiagramLink& link : diagram.links) {
        const VariableDescription& variable = diagram.Variable(link.from);
        carries.push_back(Carry{address(link.from), address(link.to),
                                variable.IsMatrix() ? 0 : signature::Width(variable.type[0]), &link.to.text});
    }
    std::vector<unsigned char*> inputs;
    for (const VariableRef& ref : diagram.inputs.columns) inputs.push_back(address(ref));
    std::vector<Recorded> scalars;
    for (const VariableRef& ref : diagram.scalars)
        scalars.push_back(Recorded{address(ref), diagram.Variable(ref).type[0], ref.text});
    std::vector<Recorded> matrices;
    for (const VariableRef& ref : diagram.matrices)
        matrices.push_back(Recorded{address(ref), diagram.Variable(ref).type[1], ref.text});

    std::string line = "step";
    for (const Recorded& scalar : scalars) line += "," + scalar.name;
    sink.ScalarLine(line + "\n");

    auto nextInput = diagram.inputs.rows.begin();
    for (int64_t step = 1; step <= diagram.steps; ++step) {
        // One forward pass is enough because rows are in increasing step order: rows for steps 2
        // and 5 apply only there. A row whose step had already passed would never match and would
        // hold back all later ones.
        if (nextInput != diagram.inputs.rows.end() && nextInput->step == step) {
            ApplySeriesRow(diagram, *nextInput, inputs);
            ++nextInput;
        }
        // All links are carried before any block calculates, so an input sees its source's result
        // from the previous step. In a chain a to b to c, what a calculates in step 1 reaches b in
        // step 2 and can affect c in step 3.
        for (const Carry& carry : carries) {
            if (carry.width > 0)
                std::memmove(carry.to, carry.from, static_cast<std::size_t>(carry.width));
            else if (kivCopyVarArray(carry.to, carry.from) == 0)
                throw HostError("step " + std::to_string(step) + ": the host could not copy the matrix into " +
                                *carry.what);
        }
        for (int b = 0; b < static_cast<int>(diagram.blocks.size()); ++b)
            host.SendEvent(blocks[b], BLOCK_EVENT_CALCULATE);
        // The host keeps every message and refused index for tests to inspect; a long run
        // would grow them without bound (messages were already printed as they came).
        host.ClearRecords();

        line = std::to_string(step);
        for (const Recorded& scalar : scalars) line += "," + FormatScalar(scalar.type, scalar.address);
        sink.ScalarLine(line + "\n");
        if (everyStep)
            for (const Recorded& matrix : matrices)
                sink.MatrixFile(matrix.name + ".step" + std::to_string(step) + ".csv",
                                FormatMatrix(matrix.address, matrix.type));
    }
    // With zero steps the loop is skipped, and these files hold the matrices as they were
    // initialised.
    for (const Recorded& matrix : matrices)
        sink.MatrixFile(matrix.name + ".csv", FormatMatrix(matrix.address, matrix.type));
}

}  // namespace host
