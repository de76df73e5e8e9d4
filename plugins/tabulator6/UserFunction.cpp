/*
 * Computes tabulator6's result by handing its record to the shared product integral, with
 * ArgumentSlot telling where each value lies.
 */
#include "plugins/tabulator6/UserFunction.h"

#include "support/functions/ProductIntegral.h"

namespace tabulator6 {

double MainFunction(const double* record) {
    return ProductIntegral::IntegralOfRecord<ArgumentSlot>(record);
}

}  // namespace tabulator6
