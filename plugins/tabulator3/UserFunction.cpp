/*
 * Evaluates tabulator3's formula on the record, finding x and xmax by name rather than by fixed
 * position.
 */
#include "plugins/tabulator3/UserFunction.h"

#include "support/functions/UserFormulas.h"

namespace tabulator3 {

double MainFunction(const double* record) {
    return UserFormulas::_f_f2(record, record[SlotOf("x")], record[SlotOf("xmax")]);
}

}  // namespace tabulator3
