// tabulator10's main function. A deliverable that carries tabulator10's model text and has no
// function of its own (TEXT_OF in plugins/CMakeLists.txt) builds this file too: in its own
// namespace, KIVBCPP_INSTANCE, over its own argument record, KIVBCPP_USER_FUNCTION_HEADER.
#include KIVBCPP_USER_FUNCTION_HEADER

#include "support/functions/ProductIntegral.h"

namespace KIVBCPP_INSTANCE {

// The range's settings carry the deliverable's own prefix, hence found by their ends.
double MainFunction(const double* record) {
    return ProductIntegral::Integral(record, record[SlotEndingIn("_min")], record[SlotEndingIn("_max")],
                                     record[SlotEndingIn("_step")], record[SlotOf("y")], record[SlotOf("a")],
                                     record[SlotOf("b")], record[SlotOf("c")], record[SlotOf("k")],
                                     record[SlotOf("xmax")]);
}

}  // namespace KIVBCPP_INSTANCE
