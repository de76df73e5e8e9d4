#include "support/ProductIntegral.h"

#include "support/NumericMethods.h"

namespace ProductIntegral {

double _f_f1(const double*, double x, double y, double a, double b, double, double k) {
    if (y > x) return -a * (y - x) + k * x;
    return -b * (x - y) + k * x;
}

double _f_src(const double*, double x, double xmax) {
    if (x < 0) return 0;
    if (x > xmax) return 1;
    return x / xmax;
}

// Kept out of line: inlined into the integral's sampling loop, its own loop of estimates crowds
// that loop's registers and costs about a fifth of the integral's time.
__attribute__((noinline)) double _f_f2(const double* context, double x, double xmax) {
    return CentralDifferenceDerivative(0.1, 1e-05, 15, 100, [&](double dx) { return _f_src(context, x + dx, xmax); });
}

double _f_src1(const double* context, double x, double y, double a, double b, double c, double k, double xmax) {
    return _f_f1(context, x, y, a, b, c, k) * _f_f2(context, x, xmax);
}

double Integral(const double* context, double min, double max, double step, double y, double a, double b, double c,
                double k, double xmax) {
    return SimpsonIntegral(min, max, step, [&](double t) { return _f_src1(context, t, y, a, b, c, k, xmax); });
}

}  // namespace ProductIntegral
