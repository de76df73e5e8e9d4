// Stand-ins for the Windows module calls: the handle of the program that started the process
// and the look-up of a name it exports.
#pragma once

namespace platform {

using ModuleHandle = void*;
using ProcAddress = void*;

// The executable of the process (a null name), as the plug-ins' host look-up needs it.
ModuleHandle GetModuleHandleA(const char* name);
// The address of an exported name, or null when the module exports no such name.
ProcAddress GetProcAddress(ModuleHandle module, const char* name);

}  // namespace platform
