#include "platform/Loader.h"

namespace {

// The library's own static state is constant-initialised, so the attach can run at the highest
// constructor priority; everything dynamic that the start-up needs it builds itself, in order.
__attribute__((constructor(65535))) void NotifyProcessAttach() {
    LibraryStartup(nullptr, platform::DLL_PROCESS_ATTACH, nullptr);
}

__attribute__((destructor(65535))) void NotifyProcessDetach() {
    LibraryStartup(nullptr, platform::DLL_PROCESS_DETACH, nullptr);
}

}  // namespace
