/*
 * Builds tabulator10's table-calculator block, provided its layout check holds at compile time.
 */
#include "plugins/tabulator10/Instance.h"
#include "tablecalc/TableCalcPlugin.h"

static_assert(TableCalcLayoutHolds(tabulator10::Instance));

KIVBCPP_BLOCK_ENTRY_POINT(TableCalcPlugin<tabulator10::Instance>)
