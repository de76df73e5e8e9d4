// How the process's clock (platform/TickCount.h) is shared: the executable that hosts the plug-ins
// exports a getter by the name ProcessClockExport, and every module's first reading asks for it.
#pragma once

#include <cstdint>

#include "platform/TickCount.h"

namespace platform {

inline constexpr char ProcessClockExport[] = "PlatformProcessClock";
using ProcessClockGetter = ProcessClock* (*)();

}  // namespace platform
