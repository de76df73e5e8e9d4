#include "platform/FloatControl.h"

namespace platform {

FloatControlState ReadFloatControl() {
    FloatControlState state{};
    __asm__ volatile("fnstcw %0" : "=m"(state.x87Control));
    __asm__ volatile("stmxcsr %0" : "=m"(state.mxcsr));
    return state;
}

void WriteFloatControl(const FloatControlState& state) {
    __asm__ volatile("fldcw %0" : : "m"(state.x87Control));
    __asm__ volatile("ldmxcsr %0" : : "m"(state.mxcsr));
}

void ClearFloatExceptions() {
    __asm__ volatile("fnclex");
    uint32_t mxcsr = 0;
    __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
    mxcsr &= ~SseExceptionFlags;
    __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr));
}

uint32_t PendingSseExceptions() {
    uint32_t mxcsr = 0;
    __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
    return mxcsr & SseExceptionFlags;
}

uint16_t PendingX87Exceptions() {
    uint16_t status = 0;
    __asm__ volatile("fnstsw %0" : "=m"(status));
    return status & X87ExceptionMasks;
}

MaskedFloatScope::MaskedFloatScope() : saved_(ReadFloatControl()) {
    FloatControlState masked = saved_;
    masked.x87Control |= X87ExceptionMasks;
    masked.mxcsr |= SseExceptionMasks;
    WriteFloatControl(masked);
}

MaskedFloatScope::~MaskedFloatScope() {
    // Flags first: unmasking with a flag still pending would trap at the next FP instruction.
    ClearFloatExceptions();
    FloatControlState now = ReadFloatControl();
    now.x87Control =
        static_cast<uint16_t>((now.x87Control & ~X87ExceptionMasks) | (saved_.x87Control & X87ExceptionMasks));
    now.mxcsr = (now.mxcsr & ~SseExceptionMasks) | (saved_.mxcsr & SseExceptionMasks);
    WriteFloatControl(now);
}

}  // namespace platform
