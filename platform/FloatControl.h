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

FloatControlState ReadFloatControl();
void WriteFloatControl(const FloatControlState& state);
// Clears the pending exception flags of both units.
void ClearFloatExceptions();
uint32_t PendingSseExceptions();
uint16_t PendingX87Exceptions();

// Masks all six exceptions for its lifetime; on the way out clears whatever became pending and
// puts back the six mask bits it found, leaving every other control bit as the code left it.
class MaskedFloatScope {
public:
    MaskedFloatScope();
    ~MaskedFloatScope();
    MaskedFloatScope(const MaskedFloatScope&) = delete;
    MaskedFloatScope& operator=(const MaskedFloatScope&) = delete;

private:
    FloatControlState saved_;
};

}  // namespace platform
