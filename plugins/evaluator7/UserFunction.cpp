/*
 * Computes evaluator7's result by handing its record to the shared product integral, with
 * ArgumentSlot telling where each value lies.
 */
#include "plugins/evaluator7/UserFunction.h"

#include "support/functions/ProductIntegral.h"

namespace evaluator7 {

double MainFunction(const double* record) {
    return ProductIntegral::IntegralOfRecord<ArgumentSlot>(record);
}

}  // namespace evaluator7
