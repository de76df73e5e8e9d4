#include "plugins/tabulator10/UserFunction.h"

#include "support/ProductIntegral.h"

namespace tabulator10 {

double MainFunction(const double* record) {
    return ProductIntegral::Integral(record, record[SlotMin], record[SlotMax], record[SlotStep], record[SlotY],
                                     record[SlotA], record[SlotB], record[SlotC], record[SlotK], record[SlotXmax]);
}

}  // namespace tabulator10
