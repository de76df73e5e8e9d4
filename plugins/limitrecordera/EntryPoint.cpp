/*
 * Puts the LimitedTableRecorder model behind the framework's block entry point.
 */
#include "framework/EntryPoint.h"

#include "models/LimitedTableRecorder.h"

KIVBCPP_BLOCK_ENTRY_POINT(LimitedTableRecorder)
