/*
 * Puts the TableRecorderFlagLast model behind the framework's block entry point.
 */
#include "framework/EntryPoint.h"

#include "models/TableRecorderFlagLast.h"

KIVBCPP_BLOCK_ENTRY_POINT(TableRecorderFlagLast)
