/*
 * Puts the MatrixSelector model behind the framework's block entry point.
 */
#include "framework/EntryPoint.h"

#include "models/MatrixSelector.h"

KIVBCPP_BLOCK_ENTRY_POINT(MatrixSelector)
