/*
 * Reads and loads the x87 and SSE control state through the header's single-instruction helpers.
 */
#include "platform/FloatControl.h"

namespace platform {

FloatControlState ReadFloatControl() {
    return {fpu::X87Control(), fpu::Mxcsr()};
}

void WriteFloatControl(const FloatControlState& state) {
    fpu::SetX87Control(state.x87Control);
    // MXCSR is loaded whole, so state's exception flags replace the current ones too.
    fpu::SetMxcsr(state.mxcsr);
}

uint32_t PendingSseExceptions() {
    return fpu::Mxcsr() & SseExceptionFlags;
}

uint16_t PendingX87Exceptions() {
    return fpu::X87Status() & X87ExceptionMasks;
}

}  // namespace platform
