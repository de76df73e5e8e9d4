// Runs a diagram that ReadDiagram accepted: loads its plug-ins, creates its blocks, sets their
// initial values and runs the steps, handing what it records to a sink.
#pragma once

#include <string>

#include "host/Diagram.h"

namespace host {

// Where a run's results go. The run hands over complete lines and complete files; the sink
// decides when they become visible.
class RunSink {
public:
    virtual ~RunSink() = default;
    // One line of the scalar CSV, header first, each ending in "\n".
    virtual void ScalarLine(const std::string& line) = 0;
    // A recorded matrix as a whole file, named <block>.<variable>.csv (or .step<N>.csv).
    virtual void MatrixFile(const std::string& name, const std::string& content) = 0;
};

// Every step: apply the step's input values, carry each link's value from its output to its input,
// calculate each block in diagram order, record. The blocks are destroyed again at the end, also
// when the run fails.
// Throws DiagramError (with the block's line) when a plug-in cannot be loaded or refuses its block;
// that happens before the first step. Throws HostError when the host cannot carry a matrix.
void RunDiagram(const Diagram& diagram, bool everyStep, RunSink& sink);

}  // namespace host
