#include "models/shared/CalculatorCore.h"

#include "abi/HostMeanings.h"

int32_t AppearanceToolAvailable = 0;

namespace calculatorcore {

void DrawLoopIcon(const DrawRecord* draw) {
    if (draw == nullptr) return;
    int32_t iconWidth = 0;
    int32_t iconHeight = 0;
    if (KIV(kivXGGetStdIconSize)(STD_ICON_TRANSFER_LOOP, &iconWidth, &iconHeight) == 0) return;
    // Centred in the rectangle; 64 bits so that no size the host reports can overflow.
    const auto iconLeft = static_cast<int64_t>(draw->left) + (static_cast<int64_t>(draw->width) - iconWidth) / 2;
    const auto iconTop = static_cast<int64_t>(draw->top) + (static_cast<int64_t>(draw->height) - iconHeight) / 2;
    KIV(kivXGDrawStdIcon)(static_cast<int32_t>(iconLeft), static_cast<int32_t>(iconTop), STD_ICON_TRANSFER_LOOP);
}

}  // namespace calculatorcore
