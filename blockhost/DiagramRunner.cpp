#include "blockhost/DiagramRunner.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "abi/BlockTextRecords.h"
#include "abi/HostMeanings.h"
#include "abi/VariableValues.h"
#include "blockhost/CommandErrors.h"
#include "blockhost/InputSeries.h"
#include "blockhost/SavedTextsFile.h"
#include "host/Host.h"
#include "host/SavedText.h"
#include "host/ServicesCalc.h"
#include "host/ServicesForms.h"
#include "host/ServicesModels.h"

namespace blockhost {

using host::ClearForms;
using host::FileError;
using host::Host;
using host::HostBlock;
using host::HostCalcState;
using host::HostError;
using host::PluginLibrary;
using host::ScriptFormActions;
using host::SetBlockModel;
using host::SetModelModule;
using host::VariableDescription;
using host::VariablePlace;

namespace {

// The scalar CSV, formatted into one buffer that goes to the sink in large pieces: a step that
// records nothing but its number costs a few stores.
class ScalarRows {
public:
    ScalarRows(const std::vector<RecordedVariable>& scalars, RunSink& sink)
        : scalars_(scalars), sink_(sink), rowSize_((scalars.size() + 1) * (ScalarTextSize + 1)) {
        buffer_.resize(std::max<std::size_t>(Chunk, 2 * rowSize_));
        std::string header = "step";
        for (const RecordedVariable& scalar : scalars) header += "," + scalar.name;
        header += "\n";
        sink_.ScalarText(header);
    }

    void Record(int64_t step) {
        if (used_ + rowSize_ > buffer_.size()) Flush();
        char* out = buffer_.data() + used_;
        out = std::to_chars(out, out + ScalarTextSize, step).ptr;
        for (const RecordedVariable& scalar : scalars_) {
            *out++ = ',';
            out = FormatScalarTo(out, scalar.type, scalar.Address());
        }
        *out++ = '\n';
        used_ = static_cast<std::size_t>(out - buffer_.data());
    }

    void Flush() {
        if (used_ > 0) sink_.ScalarText(std::string_view(buffer_.data(), used_));
        used_ = 0;
    }

private:
    static constexpr std::size_t Chunk = 1 << 16;
    const std::vector<RecordedVariable>& scalars_;
    RunSink& sink_;
    std::size_t rowSize_;
    std::string buffer_;
    std::size_t used_ = 0;
};

// While a run lasts, a signal also makes the host refuse calls between blocks.
class HostStopFlag {
public:
    explicit HostStopFlag(const RunLife* life) {
        if (life != nullptr) Host::Instance().SetStopFlag(RunLife::StopFlag());
    }
    HostStopFlag(const HostStopFlag&) = delete;
    HostStopFlag& operator=(const HostStopFlag&) = delete;
    ~HostStopFlag() { Host::Instance().SetStopFlag(nullptr); }
};

// Where a block is drawn when a diagram asks it to draw itself: at the sheet's corner, larger than
// a standard icon both ways, so that where a block centres one shows.
constexpr DrawRecord BlockDrawing{{}, 0, 0, 64, 48};

// A diagram's event: as written, with its data where the event takes any.
void SendDiagramEvent(Host& host, HostBlock& block, uint32_t event) {
    DrawRecord drawing = BlockDrawing;  // the plug-in gets a record it may write into
    host.SendEvent(block, event, event == BLOCK_EVENT_DRAW ? &drawing : nullptr);
}

}  // namespace

RunPlan::RunPlan(const Diagram& diagram, const std::function<void(HostBlock&)>& afterInit, RunLife* life,
                 LoadedTexts* texts)
    : diagram_(diagram),
      life_(life),
      settings_(diagram.host),
      calc_(HostCalcState()),
      series_(diagram),
      nextEvent_(diagram.events.begin()) {
    hasInput_ = series_.Next(nextInput_);
    const std::vector<PluginLibrary*> plugins = LoadPlugins();
    // From here on a failure must not leave blocks behind: the destructor does not run for a
    // constructor that throws. A guard rather than a catch and rethrow: a signal may come while
    // the blocks are destroyed (a plug-in's clean-up may take a while), and a handler that runs
    // between a catch and its rethrow must not be able to lose the exception (under the i386
    // emulator the thread returns from a handler with the thread-local data of the process's
    // clock thread, so `throw;` finds no exception and ends the process).
    struct DestroyUnlessPrepared {
        RunPlan& plan;
        bool prepared = false;
        ~DestroyUnlessPrepared() {
            if (!prepared) plan.DestroyBlocks();
        }
    } guard{*this};
    CreateBlocks(plugins, afterInit);
    LinkBlocks();
    LoadTextsAndSetUp(texts);
    ScanLinksAndStart();
    ResolveAddresses();
    guard.prepared = true;
}

// Every plug-in first, so that an incompatible one stops the run before any block exists.
std::vector<PluginLibrary*> RunPlan::LoadPlugins() const {
    Host& host = Host::Instance();
    std::vector<PluginLibrary*> plugins;
    for (const DiagramBlock& block : diagram_.blocks) {
        StopIfAsked();
        PluginLibrary* plugin = nullptr;
        try {
            plugin = &host.LoadPlugin(block.library, block.description);
        } catch (const HostError& e) {
            throw FileError(diagram_.file, block.line, e.what());
        }
        if (plugin->Incompatible())
            throw FileError(
                diagram_.file, block.line,
                "plug-in " + block.plugin + " is incompatible with this host: it could not bind every host service");
        plugins.push_back(plugin);
    }
    return plugins;
}

// Each block initialised, given its model file, checked and given its initial values.
void RunPlan::CreateBlocks(const std::vector<PluginLibrary*>& plugins,
                           const std::function<void(HostBlock&)>& afterInit) {
    Host& host = Host::Instance();
    for (std::size_t b = 0; b < diagram_.blocks.size(); ++b) {
        StopIfAsked();
        const DiagramBlock& block = diagram_.blocks[b];
        try {
            HostBlock& created = host.InitialiseBlock(*plugins[b], block.name);
            // The block's model file is part of the block from the start, with a module of its
            // own, so that a rebuild the block asks for after rewriting its model file reaches
            // the host (a block without one cannot ask).
            if (!block.modelFile.empty()) {
                SetModelModule(created.handle, block.name, block.modelFile.string());
                SetBlockModel(created.handle, {0, block.modelFile.string(), created.handle});
            }
            if (afterInit) {
                try {
                    afterInit(created);
                } catch (...) {
                    host.DestroyBlock(created.handle);
                    throw;
                }
            }
            host.CheckBlock(created);
            blocks_.push_back(&created);
        } catch (const HostError& e) {
            throw FileError(diagram_.file, block.line, e.what());
        }
        for (const InitialValue& value : block.init) {
            const VariableDescription& variable = block.description.variables[static_cast<std::size_t>(value.variable)];
            unsigned char* target = blocks_.back()->VariableAddress(value.variable);
            if (variable.IsMatrix()) {
                if (!StoreMatrix(target, value.matrix, variable.type[1]))
                    throw HostError("cannot make the initial matrix of " + block.name + "." + variable.name);
            } else
                std::memcpy(target, value.scalar.bytes, static_cast<std::size_t>(value.scalar.width));
        }
    }
}

// The links are all made before a block loads its text or is set up (either may send its function
// along them or ask who feeds it), and before any block scans them, so each block scans once with
// all its links in place and then learns that the calculation starts.
void RunPlan::LinkBlocks() {
    Host& host = Host::Instance();
    for (const DiagramLink& link : diagram_.links)
        host.AddLink(blocks_[static_cast<std::size_t>(link.from.block)]->handle, link.from.variable,
                     blocks_[static_cast<std::size_t>(link.to.block)]->handle, link.to.variable, false);
}

void RunPlan::LoadTextsAndSetUp(LoadedTexts* texts) {
    Host& host = Host::Instance();
    // In a system the host opened from a file every block loads a text, if only an empty one.
    const bool opened = diagram_.host.loadedFromFile;
    for (std::size_t b = 0; b < diagram_.blocks.size(); ++b) {
        StopIfAsked();
        const DiagramBlock& block = diagram_.blocks[b];
        const int32_t state = opened ? SYSTEM_STATE_LOADED_SYSTEM : SYSTEM_STATE_LOADING_BLOCK;
        if (texts != nullptr && b < texts->size() && (*texts)[b].has_value()) {
            LoadBlockTextInPlace(*blocks_[b], *(*texts)[b], state);
            (*texts)[b].reset();
        } else if (block.savedText.has_value() || opened) {
            LoadBlockText(*blocks_[b], block.savedText.value_or(""), state);
        }
        if (block.setupScripted) {
            StopIfAsked();
            ScriptFormActions(block.setup);
            host.SendEvent(*blocks_[b], BLOCK_EVENT_SETUP);
            ScriptFormActions({});  // what one block's setup left over is no other block's
            ClearForms();
        }
    }
}

void RunPlan::ScanLinksAndStart() {
    Host& host = Host::Instance();
    for (HostBlock* block : blocks_) {
        StopIfAsked();
        host.SendEvent(*block, BLOCK_EVENT_SCAN_LINKS);
    }
    for (HostBlock* block : blocks_) {
        StopIfAsked();
        host.SendEvent(*block, BLOCK_EVENT_CALC_START);
    }
    StopIfAsked();
}

// Where each link's ends, each input and each recorded variable lie, found once for every step.
void RunPlan::ResolveAddresses() {
    const auto address = [this](const VariableRef& ref) {
        return blocks_[static_cast<std::size_t>(ref.block)]->Place(ref.variable);
    };
    for (const DiagramLink& link : diagram_.links) {
        const VariableDescription& variable = diagram_.Variable(link.from);
        carries_.push_back(Carry{address(link.from), address(link.to),
                                 variable.IsMatrix() ? 0 : signature::Width(variable.type[0]), &link.to.text});
    }
    for (const VariableRef& ref : diagram_.inputs.columns) inputs_.push_back(address(ref));
    for (const VariableRef& ref : diagram_.scalars)
        scalars_.push_back(RecordedVariable{address(ref), diagram_.Variable(ref).type[0], ref.text});
    for (const VariableRef& ref : diagram_.matrices)
        matrices_.push_back(RecordedVariable{address(ref), diagram_.Variable(ref).type[1], ref.text});
}

void RunPlan::DestroyBlocks() noexcept {
    for (auto it = blocks_.rbegin(); it != blocks_.rend(); ++it) Host::Instance().DestroyBlock((*it)->handle);
    blocks_.clear();
}

RunPlan::~RunPlan() {
    DestroyBlocks();
}

std::vector<std::pair<std::string, std::string>> RunPlan::SaveTexts() const {
    std::vector<std::pair<std::string, std::string>> texts;
    for (HostBlock* block : blocks_) texts.emplace_back(block->name, SaveBlockText(*block));
    return texts;
}

void RunPlan::Step(int64_t step) {
    Host& host = Host::Instance();
    if (hasInput_ && nextInput_.step == step) {
        inputAddresses_.clear();
        for (const VariablePlace& input : inputs_) inputAddresses_.push_back(input.Address());
        ApplySeriesRow(diagram_, nextInput_, inputAddresses_);
        hasInput_ = series_.Next(nextInput_);
    }
    for (const Carry& carry : carries_) {
        if (carry.width > 0)
            std::memmove(carry.to.Address(), carry.from.Address(), static_cast<std::size_t>(carry.width));
        else if (!host.CopyMatrix(carry.to.Address(), carry.from.Address()))
            throw HostError("step " + std::to_string(step) + ": the host could not copy the matrix into " +
                            *carry.what);
    }
    for (; nextEvent_ != diagram_.events.end() && nextEvent_->step == step; ++nextEvent_) {
        StopIfAsked();
        SendDiagramEvent(host, *blocks_[static_cast<std::size_t>(nextEvent_->block)], nextEvent_->event);
    }
    for (HostBlock* block : blocks_) {
        StopIfAsked();
        host.SendEvent(*block, BLOCK_EVENT_CALCULATE);
    }
    // The host keeps every message and refused index for tests to inspect; a long run would grow
    // them without bound (messages were already shown as they came).
    if (!host.MessageBoxes().empty() || !host.RefusedIndexes().empty()) host.ClearRecords();
}

std::string RunPlan::StopRequestedBy() const {
    const HostBlock* block = calc_.stopBlock != 0 ? Host::Instance().FindBlock(calc_.stopBlock) : nullptr;
    return block != nullptr ? block->name : std::string();
}

RunEnd RunDiagram(const Diagram& diagram, const RunControl& control, RunSink& sink) {
    RunLife* life = control.life;
    const auto stopIfAsked = [life] {
        if (life != nullptr) life->CheckStop();
    };
    const HostStopFlag hostStop(life);
    if (life != nullptr) life->Enter(RunPhase::Preparing);
    stopIfAsked();
    RunPlan plan(diagram, {}, life, control.texts);
    if (life != nullptr) life->Enter(RunPhase::Stepping);
    ScalarRows rows(plan.Scalars(), sink);
    RunEnd end;
    // A large matrix takes seconds to write: a signal is heard between its pieces.
    const auto writeMatrixFile = [&](const std::string& name, const RecordedVariable& matrix) {
        sink.BeginMatrix(name);
        WriteMatrix(matrix.Address(), matrix.type, [&](std::string_view text) {
            stopIfAsked();
            sink.MatrixText(text);
        });
        sink.EndMatrix();
    };
    for (int64_t step = 1; step <= diagram.steps && !plan.StopRequested(); ++step) {
        stopIfAsked();
        plan.Step(step);
        rows.Record(step);
        if (control.everyStep)
            for (const RecordedVariable& matrix : plan.Matrices())
                writeMatrixFile(matrix.name + ".step" + std::to_string(step) + ".csv", matrix);
        end.steps = step;
    }
    if (plan.StopRequested()) end.stoppedBy = plan.StopRequestedBy();
    rows.Flush();
    for (const RecordedVariable& matrix : plan.Matrices()) {
        stopIfAsked();
        writeMatrixFile(matrix.name + ".csv", matrix);
    }
    if (control.saveTexts) {
        stopIfAsked();
        sink.SavedTextsFile(FormatSavedTexts(plan.SaveTexts()));
    }
    return end;
}

}  // namespace blockhost
