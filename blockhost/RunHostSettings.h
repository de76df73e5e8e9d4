// The diagram's [host] settings, in force while a run lasts: whether the host gives the shared
// transfer counter, the clock plug-ins read, and whether the host's calculation has run before.
// What they changed goes back when the run ends, and a stop request belongs to the run that made
// it.
#pragma once

#include "blockhost/Diagram.h"

namespace blockhost {

class RunHostSettings {
public:
    explicit RunHostSettings(const DiagramHost& settings);
    RunHostSettings(const RunHostSettings&) = delete;
    RunHostSettings& operator=(const RunHostSettings&) = delete;
    ~RunHostSettings();

private:
    bool fakeClock_;
    bool neverStarted_;  // what the host answered before
};

}  // namespace blockhost
