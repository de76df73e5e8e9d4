// The user function built into evaluator7: the integral of a product over its setting range.
#pragma once

namespace evaluator7 {

// The argument record: the values the function reads, in the order the model text gives them.
enum ArgumentSlot : int { SlotMin, SlotMax, SlotStep, SlotY, SlotA, SlotB, SlotXmax, SlotC, SlotK, ArgumentCount };
inline constexpr const char* ArgumentNames[ArgumentCount] = {
    "z91_1E100000_min", "z91_1E100000_max", "z91_1E100000_step", "y", "a", "b", "xmax", "c", "k"};

double MainFunction(const double* record);

}  // namespace evaluator7
