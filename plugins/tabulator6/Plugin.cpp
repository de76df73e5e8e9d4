/*
 * Builds tabulator6's table-calculator block, provided its layout check holds at compile time.
 */
#include "plugins/tabulator6/Instance.h"
#include "tablecalc/TableCalcPlugin.h"

static_assert(TableCalcLayoutHolds(tabulator6::Instance));

KIVBCPP_BLOCK_ENTRY_POINT(TableCalcPlugin<tabulator6::Instance>)
