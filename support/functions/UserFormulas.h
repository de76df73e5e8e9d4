// The formulas that the calculators' built-in user functions share, under the names their model
// texts give them: the piecewise-linear function _f_f1, the ramp _f_src and the ramp's derivative
// _f_f2. Every instance calls these, so a fix reaches all of them.
//
// Each takes the caller's argument record as a context pointer first and passes it on unchanged;
// no body reads it.
#pragma once

namespace UserFormulas {

// y > x: -a(y - x) + kx; otherwise -b(x - y) + kx. c is not used.
inline double _f_f1(const double* /*context*/, double x, double y, double a, double b, double /*c*/, double k) {
    if (y > x) return -a * (y - x) + k * x;
    return -b * (x - y) + k * x;
}

// The ramp: 0 below 0, 1 above xmax, x / xmax between.
inline double _f_src(const double* /*context*/, double x, double xmax) {
    if (x < 0) return 0;
    if (x > xmax) return 1;
    return x / xmax;
}

// The derivative of the ramp at x (central differences).
double _f_f2(const double* context, double x, double xmax);

}  // namespace UserFormulas
