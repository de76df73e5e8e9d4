#include "platform/Loader.h"

namespace {

// Static initialisers run in link order and this object is linked last, so the attach comes after
// every static initialiser of the library, as a loader's attach notification does.
__attribute__((constructor)) void NotifyProcessAttach() {
    LibraryStartup(nullptr, platform::DLL_PROCESS_ATTACH, nullptr);
}

// Runs before the library's static destructors, as the detach notification does.
__attribute__((destructor)) void NotifyProcessDetach() {
    LibraryStartup(nullptr, platform::DLL_PROCESS_DETACH, nullptr);
}

}  // namespace
