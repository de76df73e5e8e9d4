// The user function built into tabulator6: the integral of a product over its setting range.
#pragma once

namespace tabulator6 {

// The argument record: the values the function reads, in the order the model text gives them.
enum ArgumentSlot : int { SlotY, SlotMin, SlotMax, SlotStep, SlotA, SlotB, SlotXmax, SlotC, SlotK, ArgumentCount };
inline constexpr const char* ArgumentNames[ArgumentCount] = {
    "y", "z91_7A0F0000_min", "z91_7A0F0000_max", "z91_7A0F0000_step", "a", "b", "xmax", "c", "k"};

double MainFunction(const double* record);

}  // namespace tabulator6
