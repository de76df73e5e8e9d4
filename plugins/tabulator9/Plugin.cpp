/*
 * Builds tabulator9's table-calculator block, provided its layout check holds at compile time.
 */
#include "plugins/tabulator9/Instance.h"
#include "tablecalc/TableCalcPlugin.h"

static_assert(TableCalcLayoutHolds(tabulator9::Instance));

KIVBCPP_BLOCK_ENTRY_POINT(TableCalcPlugin<tabulator9::Instance>)
