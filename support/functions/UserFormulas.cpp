#include "support/functions/UserFormulas.h"

#include "support/functions/NumericMethods.h"

namespace UserFormulas {

// Kept out of line: inlined into the integral's sampling loop, its own loop of estimates crowds
// that loop's registers and costs about a fifth of the integral's time.
__attribute__((noinline)) double _f_f2(const double* context, double x, double xmax) {
    return CentralDifferenceDerivative(0.1, 1e-05, 15, 100, [&](double dx) { return _f_src(context, x + dx, xmax); });
}

}  // namespace UserFormulas
