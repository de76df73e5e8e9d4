// tabulator10's main function. A deliverable that carries tabulator10's model text and has no
// function of its own (TEXT_OF in plugins/CMakeLists.txt) builds this file too: in its own
// namespace, KIVBCPP_INSTANCE, over its own argument record, KIVBCPP_USER_FUNCTION_HEADER.
#include KIVBCPP_USER_FUNCTION_HEADER

#include "support/functions/ProductIntegral.h"

namespace KIVBCPP_INSTANCE {

double MainFunction(const double* record) {
    return ProductIntegral::IntegralOfRecord<ArgumentSlot>(record);
}

}  // namespace KIVBCPP_INSTANCE
