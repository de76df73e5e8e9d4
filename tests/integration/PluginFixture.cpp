/*
 * Reaches a probe library's exported test hooks: once the host has loaded the library, a hook is
 * looked up by name in that loaded copy and called, and a missing hook fails the test and gives an
 * all-zero state or -1.
 */
#include "tests/integration/PluginFixture.h"

#include <dlfcn.h>

host::PluginLibrary& LoadProbe(const std::string& name) {
    return host::Host::Instance().LoadPlugin(PluginPath(name));
}

namespace {

// The host keeps the library loaded; this only takes another reference for the look-up.
template <class Fn>
Fn ProbeExport(host::PluginLibrary& plugin, const char* name) {
    // RTLD_NOLOAD gives null when the library is not loaded already.
    void* handle = dlopen(plugin.Path().c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(handle, nullptr);
    auto fn = reinterpret_cast<Fn>(handle != nullptr ? dlsym(handle, name) : nullptr);
    EXPECT_NE(fn, nullptr) << name;
    if (handle != nullptr) dlclose(handle);
    return fn;
}

}  // namespace

ProbeState ProbeStateOf(host::PluginLibrary& plugin) {
    ProbeState state{};
    if (auto read = ProbeExport<void (*)(ProbeState*)>(plugin, "testReadProbeState")) read(&state);
    return state;
}

int32_t AttachAgain(host::PluginLibrary& plugin) {
    auto attach = ProbeExport<int32_t (*)()>(plugin, "testAttachAgain");
    return attach != nullptr ? attach() : -1;
}
