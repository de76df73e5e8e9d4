/*
 * Puts the TableRecorder model behind the framework's block entry point.
 */
#include "framework/EntryPoint.h"

#include "models/TableRecorder.h"

KIVBCPP_BLOCK_ENTRY_POINT(TableRecorder)
