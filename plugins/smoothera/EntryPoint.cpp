/*
 * Puts the SmoothingFilter model behind the framework's block entry point.
 */
#include "framework/EntryPoint.h"

#include "models/SmoothingFilter.h"

KIVBCPP_BLOCK_ENTRY_POINT(SmoothingFilter)
