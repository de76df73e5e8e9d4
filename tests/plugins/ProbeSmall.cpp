#include "tests/plugins/ProbeModel.h"

PROBE_EXPORTS(ProbeModel)
