// The user function built into tabulator10: the integral of a product over its setting range.
#pragma once

namespace tabulator10 {

// The argument record: the values the function reads, in the order the model text gives them.
enum ArgumentSlot : int { SlotY, SlotMin, SlotMax, SlotStep, SlotA, SlotB, SlotXmax, SlotC, SlotK, ArgumentCount };
inline constexpr const char* ArgumentNames[ArgumentCount] = {
    "y", "z91_1E100000_min", "z91_1E100000_max", "z91_1E100000_step", "a", "b", "xmax", "c", "k"};

double MainFunction(const double* record);

}  // namespace tabulator10
