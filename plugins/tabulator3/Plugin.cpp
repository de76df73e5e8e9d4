/*
 * Builds tabulator3's table-calculator block, provided its layout check holds at compile time.
 */
#include "plugins/tabulator3/Instance.h"
#include "tablecalc/TableCalcPlugin.h"

static_assert(TableCalcLayoutHolds(tabulator3::Instance));

KIVBCPP_BLOCK_ENTRY_POINT(TableCalcPlugin<tabulator3::Instance>)
