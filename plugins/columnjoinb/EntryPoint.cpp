/*
 * Puts the ColumnJoin model behind the framework's block entry point.
 */
#include "framework/EntryPoint.h"

#include "models/ColumnJoin.h"

KIVBCPP_BLOCK_ENTRY_POINT(ColumnJoin)
