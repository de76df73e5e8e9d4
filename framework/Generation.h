// The build decides the generation of a plug-in (older: 542 services, masked floating point;
// newer: 551 services, BLOCK_FLAG_BIT24 on init) and whether it is a calculator, which carries the
// cross-block function holders. The framework is compiled once per variant.
#pragma once

#include "abi/BlockAbi.h"

#ifndef KIVBCPP_OLDER_GENERATION
#define KIVBCPP_OLDER_GENERATION 0
#endif
#ifndef KIVBCPP_CALCULATOR
#define KIVBCPP_CALCULATOR 0
#endif

inline constexpr bool OlderGeneration = KIVBCPP_OLDER_GENERATION != 0;
inline constexpr bool CalculatorPlugin = KIVBCPP_CALCULATOR != 0;
inline constexpr int BoundServiceCount = OlderGeneration ? OlderServiceCount : NewerServiceCount;

static_assert(!(OlderGeneration && CalculatorPlugin), "the calculators exist only on the newer skeleton");
