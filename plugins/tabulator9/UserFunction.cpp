#include "plugins/tabulator9/UserFunction.h"

namespace tabulator9 {

double MainFunction(const double* record) {
    const double x = record[SlotX];
    const double y = record[SlotY];
    const double a = record[SlotA];
    const double b = record[SlotB];
    const double k = record[SlotK];
    if (y > x) return -a * (y - x) + k * x;
    return -b * (x - y) + k * x;
}

}  // namespace tabulator9
