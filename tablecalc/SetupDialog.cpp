#include "tablecalc/SetupDialog.h"

// Until the window exists, a setup behaves as a window the host could not create.
void TableCalcSetup(TableCalcSetupTarget& /*target*/, int32_t* /*result*/) {}
