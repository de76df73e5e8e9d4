// Runs a diagram that ReadDiagram accepted. A RunPlan does everything that can fail before the
// first step (loads the plug-ins, creates the blocks, sets their initial values and resolves every
// link, input and record to an address); RunDiagram then steps the plan and hands what it records
// to a sink.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "blockhost/Diagram.h"
#include "blockhost/InputSeries.h"
#include "blockhost/RunHostSettings.h"
#include "blockhost/RunLife.h"
#include "host/Host.h"
#include "host/ServicesCalc.h"

namespace blockhost {

// Where a run's results go. The sink decides where and when they become visible.
class RunSink {
public:
    virtual ~RunSink() = default;
    // The next piece of the scalar CSV, header first; pieces end on a line's end.
    virtual void ScalarText(std::string_view text) = 0;
    // A recorded matrix's file, named <block>.<variable>.csv (or .step<N>.csv), written as
    // BeginMatrix, MatrixText as often as it takes, EndMatrix.
    virtual void BeginMatrix(const std::string& name) = 0;
    virtual void MatrixText(std::string_view text) = 0;
    virtual void EndMatrix() = 0;
    // The blocks' saved texts at the end of the run, when the run was asked to keep them.
    virtual void SavedTextsFile(std::string_view /*text*/) {}
};

// The texts that blocks load in place of their diagram's saved_text, by the block's place in the
// diagram (none where the diagram's stands).
using LoadedTexts = std::vector<std::optional<std::string>>;

// A variable to record: where it lies and how to write it.
struct RecordedVariable {
    host::VariablePlace place;
    char type;  // scalars: the type letter; matrices: the element letter
    std::string name;
    const unsigned char* Address() const { return place.Address(); }
};

class RunPlan {
public:
    // Throws FileError (with the block's line) when a plug-in cannot be loaded or refuses its
    // block, and HostError when the host cannot make an initial matrix. No block outlives a
    // failure. Every block has scanned its links and been told that the calculation starts. The
    // diagram's [host] settings hold from the first block to the last one's end. afterInit, when
    // given, is called with each block right after its initialisation, before its variable check:
    // where a test sends the events a host may send that early. `life`, when given, is asked
    // between two events of the preparation or of a step whether a signal came; it stops the plan
    // there with RunInterrupted (its blocks destroyed).
    // `texts`, when given, holds a text for each block (by its place in the diagram) to load in
    // place of its saved_text; each is handed to its block and freed as the block loads it.
    explicit RunPlan(const Diagram& diagram, const std::function<void(host::HostBlock&)>& afterInit = {},
                     RunLife* life = nullptr, LoadedTexts* texts = nullptr);
    RunPlan(const RunPlan&) = delete;
    RunPlan& operator=(const RunPlan&) = delete;
    // Destroys the blocks in reverse order of creation.
    ~RunPlan();

    // Applies the step's input values, carries each link's value from its output to its input,
    // sends the step's events and calculates each block in diagram order. Throws HostError when a
    // matrix cannot be carried, RunInterrupted when a signal came meanwhile.
    void Step(int64_t step);

    const std::vector<RecordedVariable>& Scalars() const { return scalars_; }
    const std::vector<RecordedVariable>& Matrices() const { return matrices_; }
    // Each block's saved text, in diagram order.
    std::vector<std::pair<std::string, std::string>> SaveTexts() const;
    // Whether a block has asked the host to stop the calculation since the plan was begun (asked
    // after every step: one load).
    bool StopRequested() const { return calc_.stopRequested; }
    // The name of the block whose event asked first; "" when none did.
    std::string StopRequestedBy() const;

private:
    struct Carry {
        host::VariablePlace from;
        host::VariablePlace to;
        int width;  // 0 for a matrix
        const std::string* what;
    };

    // The preparation's phases, in their order. No block outlives a failure in one of them.
    std::vector<host::PluginLibrary*> LoadPlugins() const;
    void CreateBlocks(const std::vector<host::PluginLibrary*>& plugins,
                      const std::function<void(host::HostBlock&)>& afterInit);
    void LinkBlocks();
    void LoadTextsAndSetUp(LoadedTexts* texts);
    void ScanLinksAndStart();
    void ResolveAddresses();
    void DestroyBlocks() noexcept;

    // Throws RunInterrupted when a signal has come.
    void StopIfAsked() const {
        if (life_ != nullptr) life_->CheckStop();
    }

    const Diagram& diagram_;
    RunLife* life_;
    RunHostSettings settings_;  // first made and last undone: the blocks live under it
    const host::CalcState& calc_;
    std::vector<host::HostBlock*> blocks_;
    std::vector<Carry> carries_;
    std::vector<host::VariablePlace> inputs_;
    std::vector<unsigned char*> inputAddresses_;  // where inputs_ lie this step
    SeriesCursor series_;
    InputRow nextInput_;
    bool hasInput_ = false;
    std::vector<DiagramEvent>::const_iterator nextEvent_;
    std::vector<RecordedVariable> scalars_;
    std::vector<RecordedVariable> matrices_;
};

struct RunControl {
    bool everyStep = false;  // also write each recorded matrix after every step
    // When given, a signal that it notes stops the run before the next event the host would send
    // (or the next piece of a matrix file) with RunInterrupted; calls between blocks are refused
    // meanwhile, so that a chain of them unwinds at once. The run goes through its Preparing and
    // Stepping phases.
    RunLife* life = nullptr;
    bool saveTexts = false;  // hand the blocks' saved texts to the sink at the end
    // The blocks' texts from an earlier run (RunPlan takes them as they are loaded); may be null.
    LoadedTexts* texts = nullptr;
};

// How a run ended: after its last step, or early because a block asked the host to stop.
struct RunEnd {
    int64_t steps = 0;                     // the steps run and recorded
    std::optional<std::string> stoppedBy;  // the block that asked to stop ("" outside any block's event)
};

// Prepares the diagram's plan, records the header, and steps it to the end, recording after every
// step; the recorded matrices (and the saved texts) are written at the end. A step in which a
// block asks the host to stop the calculation is finished and recorded, and is the last; a request
// while the plan is prepared leaves no step to run.
RunEnd RunDiagram(const Diagram& diagram, const RunControl& control, RunSink& sink);

}  // namespace blockhost
