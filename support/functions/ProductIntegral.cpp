/*
 * Integrates the product of two shared formulas by Simpson's rule; each sample runs a full
 * iterative derivative estimate.
 */
#include "support/functions/ProductIntegral.h"

#include "support/functions/NumericMethods.h"
#include "support/functions/UserFormulas.h"

namespace ProductIntegral {

using UserFormulas::_f_f1;
using UserFormulas::_f_f2;

double _f_src1(const double* context, double x, double y, double a, double b, double c, double k, double xmax) {
    return _f_f1(context, x, y, a, b, c, k) * _f_f2(context, x, xmax);
}

double Integral(const double* context, double min, double max, double step, double y, double a, double b, double c,
                double k, double xmax) {
    // t replaces x in both factors while y stays fixed; min above max negates the result.
    return SimpsonIntegral(min, max, step, [&](double t) { return _f_src1(context, t, y, a, b, c, k, xmax); });
}

}  // namespace ProductIntegral
