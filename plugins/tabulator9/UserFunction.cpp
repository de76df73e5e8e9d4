#include "plugins/tabulator9/UserFunction.h"

#include "support/functions/UserFormulas.h"

namespace tabulator9 {

double MainFunction(const double* record) {
    return UserFormulas::_f_f1(record, record[SlotX], record[SlotY], record[SlotA], record[SlotB], record[SlotC],
                               record[SlotK]);
}

}  // namespace tabulator9
