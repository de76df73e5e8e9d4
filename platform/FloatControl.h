// Floating-point control for the older plug-ins, which run every event with all exceptions masked
// and must hand the host back its own masks with no exception left pending.
#pragma once

#include <cstdint>

namespace platform {

struct FloatControlState {
    uint16_t x87Control;
    uint32_t mxcsr;
};

// Exception masks: x87 control word bits 0-5; MXCSR bits 7-12. Pending flags: x87 status word
// bits 0-5; MXCSR bits 0-5 (the denormal flag included).
inline constexpr uint16_t X87ExceptionMasks = 0x003F;
inline constexpr uint32_t SseExceptionMasks = 0x1F80;
inline constexpr uint32_t SseExceptionFlags = 0x003F;
// What the x87 clear instruction resets besides the flags: the stack fault, the error summary and
// the busy bit, all of which only a raised exception sets.
inline constexpr uint16_t X87StatusClearedWithFlags = 0x80FF;

FloatControlState ReadFloatControl();
void WriteFloatControl(const FloatControlState& state);
uint32_t PendingSseExceptions();
uint16_t PendingX87Exceptions();

// The single instructions, inline for MaskedFloatScope, which runs around every event of an older
// plug-in. The memory clobber keeps the plug-in's own work (calls, loads, stores) on its side of
// them.
namespace fpu {
inline uint16_t X87Control() {
    uint16_t word = 0;
    __asm__ volatile("fnstcw %0" : "=m"(word) : : "memory");
    return word;
}
inline uint16_t X87Status() {
    uint16_t word = 0;
    __asm__ volatile("fnstsw %0" : "=m"(word) : : "memory");
    return word;
}
inline uint32_t Mxcsr() {
    uint32_t word = 0;
    __asm__ volatile("stmxcsr %0" : "=m"(word) : : "memory");
    return word;
}
inline void SetX87Control(uint16_t word) {
    __asm__ volatile("fldcw %0" : : "m"(word) : "memory");
}
inline void ClearX87Exceptions() {
    __asm__ volatile("fnclex" : : : "memory");
}
inline void SetMxcsr(uint32_t word) {
    __asm__ volatile("ldmxcsr %0" : : "m"(word) : "memory");
}
}  // namespace fpu

// Masks all six exceptions for its lifetime; on the way out clears whatever became pending and
// puts back the six mask bits it found, leaving every other control bit as the code left it.
// On some processors loading a control register costs more than a small model's whole step, on
// others reading one does, so a register is written only when its value has to change and read no
// more often than the masking needs: a host that masks everything and an event that raises nothing
// cost five reads, of which only the two of MXCSR and the one of the status word are slow. Each
// end issues its reads together, the slowest first, before it looks at any of them, so that their
// latencies overlap; clearing the x87 flags unasked costs several times a read of the status word.
class MaskedFloatScope {
public:
    MaskedFloatScope() {
        uint32_t sse = 0;
        uint16_t x87 = 0;
        __asm__ volatile("stmxcsr %0\n\tfnstcw %1" : "=m"(sse), "=m"(x87) : : "memory");
        if ((x87 & X87ExceptionMasks) != X87ExceptionMasks)
            fpu::SetX87Control(static_cast<uint16_t>(x87 | X87ExceptionMasks));
        if ((sse & SseExceptionMasks) != SseExceptionMasks) fpu::SetMxcsr(sse | SseExceptionMasks);
        x87Masks_ = static_cast<uint16_t>(x87 & X87ExceptionMasks);
        sseMasks_ = sse & SseExceptionMasks;
    }

    ~MaskedFloatScope() {
        uint32_t mxcsr = 0;
        uint16_t status = 0;
        uint16_t control = 0;
        // The status word goes straight to a register: through memory, the check below would
        // wait for its store to be read back.
        __asm__ volatile("stmxcsr %0\n\tfnstsw %1\n\tfnstcw %2"
                         : "=m"(mxcsr), "=a"(status), "=m"(control)
                         :
                         : "memory");
        // Flags first: unmasking with a flag still pending would trap at the next x87 instruction.
        if ((status & X87StatusClearedWithFlags) != 0) fpu::ClearX87Exceptions();
        const auto x87 = static_cast<uint16_t>((control & ~X87ExceptionMasks) | x87Masks_);
        if (x87 != control) fpu::SetX87Control(x87);
        const uint32_t sse = (mxcsr & ~(SseExceptionMasks | SseExceptionFlags)) | sseMasks_;
        if (sse != mxcsr) fpu::SetMxcsr(sse);
    }

    MaskedFloatScope(const MaskedFloatScope&) = delete;
    MaskedFloatScope& operator=(const MaskedFloatScope&) = delete;

private:
    // The host's mask bits, put back on the way out.
    uint16_t x87Masks_ = 0;
    uint32_t sseMasks_ = 0;
};

}  // namespace platform
