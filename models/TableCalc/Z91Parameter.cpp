/*
 * Turns a range of min, max and step into a list of argument values and walks it by index. Build
 * takes the count from Z91_GridPointCount, drops the old values and fills new ones. Z91_GridRange
 * answers the same kind of range without allocating. NextGridPoint moves only the indices, so the
 * values must be built before the walk.
 */
#include "models/TableCalc/Z91Parameter.h"

#include "framework/HugeDouble.h"
#include "support/strings/Int32Conversion.h"

namespace {

// The byte size of the values must fit 32 bits.
constexpr int32_t MaxGridPoints = (int32_t{1} << 29) - 1;

}  // namespace

Z91_Parameter::Z91_Parameter() : min(HugeDouble), max(HugeDouble), step(HugeDouble) {}

Z91_Parameter::~Z91_Parameter() {
    Clear();
    values.Free();
}

void Z91_Parameter::Clear() {
    values.Free();
    requested = 0;
}

bool Z91_Parameter::Allocate(int32_t n) {
    Clear();
    if (n <= 0) return true;
    if (n > MaxGridPoints) return false;
    requested = n;
    return values.Resize(n) != 0;
}

bool Z91_Parameter::Build() {
    const int32_t n = Z91_GridPointCount(min, max, step);
    Clear();
    // A missing min or an unusable count still succeeds with the single point 0, so false means
    // only that room was refused or not obtained.
    if (n < 1) {
        first = last = 0.0;
        delta = 1.0;
        if (!Allocate(1)) return false;
        values.data[0] = 0.0;
        return true;
    }
    if (!Allocate(n)) return false;
    if (n == 1) {
        first = last = min;
        delta = 1.0;
    } else {
        first = min;
        last = max;
        delta = step;
    }
    values.data[0] = first;
    for (int32_t i = 1; i < n - 1; ++i) values.data[i] = first + i * delta;
    // Set directly, so the grid ends exactly on max despite rounding or an uneven last interval.
    if (n > 1) values.data[n - 1] = last;
    return true;
}

int32_t Z91_GridPointCount(double min, double max, double step) {
    if (IsMissing(min)) return -1;
    if (IsMissing(max) || IsMissing(step) || step <= 0.0 || max <= min) return 1;
    if (min + step > max) return 2;
    int32_t quotient = 0;
    // INT32_MAX is refused because the count is the quotient plus one.
    if (!TruncateToInt32((max - min) / step, quotient) || quotient == INT32_MAX) return -1;
    // min + step <= max, so a quotient below 1 is only rounding: the range holds two points.
    int32_t n = quotient < 1 ? 2 : quotient + 1;
    const double tail = max - (min + (n - 1) * step);
    // A remainder above a tenth of a step earns its own point: 0 to 1 by 0.3 gives five points, by
    // 0.33 only four.
    if (tail > 0.1 * step) {
        if (n == INT32_MAX) return -1;
        n = n + 1;
    }
    return n;
}

bool NextGridPoint(Z91_Parameter* parameters, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        Z91_Parameter& p = parameters[i];
        p.index = p.index + 1;
        if (p.index < p.values.count) return false;
        // This grid wraps and carries into the next; after the last carry all indices are 0 again.
        p.index = 0;
    }
    return true;
}

int32_t Z91_GridRange(double* first, double* last, double* delta, double min, double max, double step) {
    if (IsMissing(step) && !IsMissing(min) && !IsMissing(max)) step = (max - min) * 0.5;
    const int32_t n = Z91_GridPointCount(min, max, step);
    if (n < 1) {
        *first = *last = 0.0;
        *delta = 1.0;
        return 1;
    }
    if (n == 1) {
        *first = *last = min;
        *delta = 1.0;
        return 1;
    }
    *first = min;
    *last = max;
    *delta = step;
    return n;
}
