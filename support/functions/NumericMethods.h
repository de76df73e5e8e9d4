// The two numeric methods that a user function pulls in: a composite Simpson integral and a
// central-difference derivative with a halving step. Templates over the function they sample, so
// that the user's body is inlined into the sampling loop.
//
// Every step and constant is fixed: the samples between the limits are reached by repeated
// addition in order from the lower limit, and the last one is taken at the upper limit itself, so
// results stay bit-identical wherever the plug-in runs.
#pragma once

#include <cmath>
#include <cstdint>

#include "framework/HugeDouble.h"
#include "support/strings/Int32Conversion.h"

// Half-interval counts from here on would make the interval count overflow 32 bits; such an
// integral is refused rather than sampled a few billion times.
inline constexpr int32_t SimpsonHalfIntervalLimit = int32_t{1} << 30;

// Half-interval count for a range and a step, both already checked to be usable; 0 stands for a
// count at or beyond SimpsonHalfIntervalLimit.
inline int32_t SimpsonHalfIntervals(double range, double step) {
    if (IsMissing(step) || step <= 0.0 || step >= range) return 2;
    int32_t m = -1;
    if (!TruncateToInt32(std::ceil(range / step), m)) m = -1;
    if (m >= SimpsonHalfIntervalLimit) return 0;
    return m < 2 ? 2 : m;
}

template <class Integrand>
inline double SimpsonIntegral(double lower, double upper, double step, Integrand&& integrand) {
    if (IsMissing(lower) || IsMissing(upper)) return HugeDouble;
    const bool swapped = upper < lower;
    if (swapped) {
        const double t = lower;
        lower = upper;
        upper = t;
    }
    const double range = upper - lower;
    const int32_t m = SimpsonHalfIntervals(range, step);
    if (m == 0) return HugeDouble;
    const int32_t n = 2 * m;
    const double h = range / n;

    double x = lower;
    double sum = integrand(x);
    // A missing first sample is itself the result: a NaN there stays a NaN (a function undefined
    // for these inputs), while a missing sample further on only makes the integral missing.
    if (IsMissing(sum)) return sum;
    for (int32_t i = 0;;) {
        x = x + h;
        double v = integrand(x);
        if (IsMissing(v)) return HugeDouble;
        sum = sum + 4.0 * v;
        i = i + 2;
        if (i >= n) break;
        x = x + h;
        v = integrand(x);
        if (IsMissing(v)) return HugeDouble;
        sum = sum + 2.0 * v;
    }
    const double v = integrand(upper);
    if (IsMissing(v)) return HugeDouble;
    const double result = (sum + v) * h / 3.0;
    return swapped ? -result : result;
}

// shifted(dx) is the differentiated function at x + dx. The step halves on every pass until
// `iterations` consecutive estimates change by less than delta, or after maxIterations + 1
// estimates; a missing sample ends the method with the estimate before it.
template <class Shifted>
inline double CentralDifferenceDerivative(double step, double delta, int32_t iterations, int32_t maxIterations,
                                          Shifted&& shifted) {
    double estimate = HugeDouble;
    double previous = HugeDouble;
    int32_t stable = 0;
    int32_t passes = 0;
    double h = step;
    if (IsMissing(h) || h < 0.0) h = 0.0001;
    if (h == 0.0) return HugeDouble;
    for (;;) {
        const double half = h * 0.5;
        const double low = shifted(-half);
        if (IsMissing(low)) break;
        const double high = shifted(half);
        if (IsMissing(high)) break;
        // A step that has halved down to 0 would divide by zero.
        estimate = h != 0.0 ? (high - low) / h : HugeDouble;
        if (IsMissing(estimate)) return HugeDouble;
        if (!IsMissing(previous) && std::fabs(previous - estimate) < delta) {
            stable = stable + 1;
        } else {
            stable = 0;
        }
        if (stable >= iterations) break;
        previous = estimate;
        passes = passes + 1;
        if (passes > maxIterations) break;
        h = half;
    }
    return estimate;
}
