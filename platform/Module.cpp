#include "platform/Module.h"

#include <dlfcn.h>

namespace platform {

ModuleHandle GetModuleHandleA(const char* name) {
    // Only the main program is ever asked for; a named module would need the loader's own list.
    if (name != nullptr) return nullptr;
    // RTLD_NOLOAD: the program is always loaded; this takes no new reference worth releasing.
    return dlopen(nullptr, RTLD_NOW | RTLD_NOLOAD);
}

ProcAddress GetProcAddress(ModuleHandle module, const char* name) {
    if (module == nullptr || name == nullptr) return nullptr;
    return dlsym(module, name);
}

}  // namespace platform
