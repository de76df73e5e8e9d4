// The user function built into tabulator3: the central-difference derivative of a ramp.
#pragma once

namespace tabulator3 {

// The argument record: the swept argument first, then the ramp's end.
enum ArgumentSlot : int { SlotX, SlotXmax, ArgumentCount };
inline constexpr const char* ArgumentNames[ArgumentCount] = {"x", "xmax"};

double MainFunction(const double* record);

}  // namespace tabulator3
