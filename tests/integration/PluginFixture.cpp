#include "tests/integration/PluginFixture.h"

#include <dlfcn.h>

host::PluginLibrary& LoadProbe(const std::string& name) { return host::Host::Instance().LoadPlugin(PluginPath(name)); }

ProbeState ProbeStateOf(host::PluginLibrary& plugin) {
    // The host keeps the library loaded; this only takes another reference for the look-up.
    void* handle = dlopen(plugin.Path().c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(handle, nullptr);
    auto read = reinterpret_cast<void (*)(ProbeState*)>(dlsym(handle, "testReadProbeState"));
    EXPECT_NE(read, nullptr);
    ProbeState state{};
    if (read != nullptr) read(&state);
    if (handle != nullptr) dlclose(handle);
    return state;
}
