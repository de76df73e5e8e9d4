// old name, removed once the calculators use the new one
#pragma once

#include "abi/Signature.h"
