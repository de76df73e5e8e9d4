/*
 * Puts the ColumnMean model behind the framework's block entry point.
 */
#include "framework/EntryPoint.h"

#include "models/ColumnMean.h"

KIVBCPP_BLOCK_ENTRY_POINT(ColumnMean)
