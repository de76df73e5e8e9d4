// Loads the probe plug-ins into the host that the test executable carries.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "abi/CrossBlockFunctions.h"
#include "host/Host.h"
#include "tests/HostFixture.h"
#include "tests/plugins/ProbeState.h"

inline std::string PluginPath(const std::string& name) {
    return std::string(KIV_PLUGIN_DIR) + "/" + name + ".so";
}

host::PluginLibrary& LoadProbe(const std::string& name);
ProbeState ProbeStateOf(host::PluginLibrary& plugin);
// Runs the plug-in's attach hook once more, as the loader would, and returns its answer.
int32_t AttachAgain(host::PluginLibrary& plugin);

// Plug-ins stay loaded from test to test, as in a real process; blocks and records do not.
class PluginTest : public HostFixture {};
