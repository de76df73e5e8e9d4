// Stand-in for the Windows loader notifications of a library: the library's start-up routine is
// told when it is attached to and detached from the process.
#pragma once

#include <cstdint>

namespace platform {

enum : uint32_t {
    DLL_PROCESS_DETACH = 0,
    DLL_PROCESS_ATTACH = 1,
    DLL_THREAD_ATTACH = 2,
    DLL_THREAD_DETACH = 3,
};

}  // namespace platform

// Defined by the library that links the loader stand-in; called with DLL_PROCESS_ATTACH when the
// library is loaded and DLL_PROCESS_DETACH when it is unloaded.
extern "C" int32_t LibraryStartup(void* instance, uint32_t reason, void* reserved);
