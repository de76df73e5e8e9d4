/*
 * Evaluates tabulator9's formula on the record; values are found by name, so reordering the slots
 * and names together leaves this call valid.
 */
#include "plugins/tabulator9/UserFunction.h"

#include "support/functions/UserFormulas.h"

namespace tabulator9 {

double MainFunction(const double* record) {
    return UserFormulas::_f_f1(record, record[SlotOf("x")], record[SlotOf("y")], record[SlotOf("a")],
                               record[SlotOf("b")], record[SlotOf("c")], record[SlotOf("k")]);
}

}  // namespace tabulator9
