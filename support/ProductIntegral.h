// The compiled user function shared by the calculators whose model text integrates a piecewise-
// linear function times the derivative of a ramp. Each of those calculators maps its own argument
// record onto Integral.
//
// Sub-functions take the caller's argument record as a context pointer first and pass it on
// unchanged; no body reads it.
#pragma once

namespace ProductIntegral {

// y > x: -a(y - x) + kx; otherwise -b(x - y) + kx. c is not used.
double _f_f1(const double* context, double x, double y, double a, double b, double c, double k);
// The ramp: 0 below 0, 1 above xmax, x / xmax between.
double _f_src(const double* context, double x, double xmax);
// The derivative of the ramp at x.
double _f_f2(const double* context, double x, double xmax);
double _f_src1(const double* context, double x, double y, double a, double b, double c, double k, double xmax);

// The main function's body: the integral of _f_src1 over t from min to max.
double Integral(const double* context, double min, double max, double step, double y, double a, double b, double c,
                double k, double xmax);

}  // namespace ProductIntegral
