#include "plugins/tabulator3/UserFunction.h"

#include "support/NumericMethods.h"

namespace tabulator3 {

double _f_src(const double*, double x, double xmax) {
    if (x < 0) return 0;
    if (x > xmax) return 1;
    return x / xmax;
}

double MainFunction(const double* record) {
    const double x = record[SlotX];
    const double xmax = record[SlotXmax];
    return CentralDifferenceDerivative(0.1, 1e-05, 15, 100, [&](double dx) { return _f_src(record, x + dx, xmax); });
}

}  // namespace tabulator3
