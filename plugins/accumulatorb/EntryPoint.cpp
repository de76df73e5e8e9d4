/*
 * Puts the BoundedAccumulator model behind the framework's block entry point.
 */
#include "framework/EntryPoint.h"

#include "models/BoundedAccumulator.h"

KIVBCPP_BLOCK_ENTRY_POINT(BoundedAccumulator)
