// The host's no-value double and the two comparisons every part of a plug-in makes with doubles.
#pragma once

#include <cmath>

// Until an attach fetches the host's marker, a value that no measurement gives: with 0.0 a
// program that carries no start-up (a benchmark, a test of the support code) would take every
// exact zero for "missing". An attach whose binding fails sets 0.0.
inline constexpr double HugeDoubleBeforeAttach = 1.0e300;
extern double HugeDouble;

// Equality in which a NaN on either side counts as equal, the way every equality test of the
// block family behaves. "Neither less nor greater" is true for equal and for unordered values
// alike, so one quiet comparison answers it (no "invalid" on a NaN): spelt as two NaN tests and an
// equality, it costs a sampling loop several instructions per sample.
inline bool DoublesEqual(double a, double b) {
    return !std::islessgreater(a, b);
}

// A value that stands for "no value": the host's marker, or a NaN.
inline bool IsMissing(double value) {
    return DoublesEqual(value, HugeDouble);
}

// Whether a value has changed from its stored copy: a NaN on either side is no change, for a
// watched input as for a parameter value received over a function link. A stored NaN therefore
// hides every later value of that input until the copies are replaced (when another input
// changes) or reset.
inline bool ValueChanged(double now, double stored) {
    return !DoublesEqual(now, stored);
}
