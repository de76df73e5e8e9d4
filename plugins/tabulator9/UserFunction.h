// The user function built into tabulator9: a piecewise-linear function of x around y.
#pragma once

namespace tabulator9 {

// The argument record: the swept argument first, then the values the function reads, in the
// order the model text gives them.
enum ArgumentSlot : int { SlotX, SlotY, SlotA, SlotB, SlotC, SlotK, ArgumentCount };
inline constexpr const char* ArgumentNames[ArgumentCount] = {"x", "y", "a", "b", "c", "k"};

double MainFunction(const double* record);

}  // namespace tabulator9
