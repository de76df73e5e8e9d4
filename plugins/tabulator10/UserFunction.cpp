#include "plugins/tabulator10/UserFunction.h"

#include "support/functions/ProductIntegral.h"

namespace tabulator10 {

double MainFunction(const double* record) {
    return ProductIntegral::IntegralOfRecord<ArgumentSlot>(record);
}

}  // namespace tabulator10
