// The compiled user function shared by the calculators whose model text integrates a piecewise-
// linear function times the derivative of a ramp. Each of those calculators maps its own argument
// record onto Integral.
//
// Sub-functions take the caller's argument record as a context pointer first and pass it on
// unchanged; no body reads it.
#pragma once

namespace ProductIntegral {

// _f_f1 times _f_f2 (support/functions/UserFormulas.h).
double _f_src1(const double* context, double x, double y, double a, double b, double c, double k, double xmax);

// The main function's body: the integral of _f_src1 over t from min to max.
double Integral(const double* context, double min, double max, double step, double y, double a, double b, double c,
                double k, double xmax);

}  // namespace ProductIntegral
