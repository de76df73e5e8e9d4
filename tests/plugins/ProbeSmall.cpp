#include <csignal>
#include <cstdlib>

#include "tests/plugins/ProbeModel.h"

PROBE_EXPORTS(ProbeModel)

namespace {

// The moment after a run has ended and before its process does: when PROBE_SIGNAL_AT_EXIT names
// a signal, the plug-in sends it to the process as the process unloads it at its end. An
// environment variable, as the host is gone by then.
struct SignalAtExit {
    SignalAtExit() = default;
    SignalAtExit(const SignalAtExit&) = delete;
    SignalAtExit& operator=(const SignalAtExit&) = delete;
    ~SignalAtExit() {
        const char* signal = std::getenv("PROBE_SIGNAL_AT_EXIT");
        if (signal != nullptr && *signal != '\0') std::raise(std::atoi(signal));
    }
} signalAtExit;

}  // namespace
