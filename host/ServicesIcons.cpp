/*
 * Keeps one size for every standard icon and reports it to plug-ins; a width or height of zero or
 * less makes the size query answer 0 with its outputs untouched, while drawing is logged and
 * answers 1 regardless.
 */
#include "abi/HostServices.h"
#include "host/CallLog.h"
#include "host/StdIcons.h"

using host::RecordCall;

namespace {

int32_t iconWidth = host::DefaultStdIconSize;
int32_t iconHeight = host::DefaultStdIconSize;

}  // namespace

void host::SetStdIconSize(int32_t width, int32_t height) {
    iconWidth = width;
    iconHeight = height;
}

extern "C" int32_t kivXGGetStdIconSize(int32_t icon, int32_t* width, int32_t* height) {
    RecordCall("kivXGGetStdIconSize", icon);
    if (iconWidth <= 0 || iconHeight <= 0 || width == nullptr || height == nullptr) return 0;
    *width = iconWidth;
    *height = iconHeight;
    return 1;
}

extern "C" int32_t kivXGDrawStdIcon(int32_t x, int32_t y, int32_t icon) {
    RecordCall("kivXGDrawStdIcon", x, y, icon);
    return 1;
}
