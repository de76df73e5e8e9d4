#include "support/tables/Z91TableFunction.h"

#include <cmath>
#include <cstddef>
#include <utility>

#include "framework/BlockVariables.h"
#include "framework/HugeDouble.h"
#include "framework/ServiceTable.h"
#include "support/tables/HostArrays.h"

namespace {

// Nothing in the library writes it; it is there for whoever shares the library.
constinit int32_t TableFunctionSharedStatus = 0;

// Offsets are formed in 64 bits and only from counts that a table of that size can hold.
double& At(double* values, int32_t stride, int32_t k) {
    return values[static_cast<std::ptrdiff_t>(static_cast<int64_t>(k) * stride)];
}
double At(const double* values, int32_t stride, int32_t k) {
    return values[static_cast<std::ptrdiff_t>(static_cast<int64_t>(k) * stride)];
}

// True when rows x cols doubles can be addressed at all; both counts must be positive.
bool Addressable(int32_t rows, int32_t cols) {
    return rows > 0 && cols > 0 && AddressableCount(static_cast<int64_t>(rows) * cols, sizeof(double));
}

int32_t Answer(int32_t code, int32_t lo, int32_t hi, int32_t* outLo, int32_t* outHi) {
    *outLo = lo;
    *outHi = hi;
    return code;
}

// With floating-point exceptions masked a faulting operation leaves a NaN, or an infinity that
// its finite operands cannot give.
bool Faulted(double result, double argument) {
    return std::isnan(result) || (std::isinf(result) && std::isfinite(argument));
}

// Whether x still lies in the interval (or beyond the end) that the last search found.
bool InCachedInterval(int32_t code, double lo, double hi, double x) {
    switch (code) {
        case Z91_IntervalInside:
            return lo < x && x < hi;
        case Z91_IntervalAbove:
            return x > hi;
        case Z91_IntervalBelow:
            return x < lo;
        default:
            return false;
    }
}

}  // namespace

namespace {

// The search over n >= 2 positions, position skip (-1: none) never read: the interval it leaves
// out is bridged, so that lo and hi may lie two apart around it.
int32_t SearchAround(const double* axis, int32_t n, int32_t stride, int32_t skip, double x, int32_t* lo, int32_t* hi) {
    if (IsMissing(At(axis, stride, 0)) || IsMissing(At(axis, stride, n - 1)))
        return Answer(Z91_IntervalNone, 0, 0, lo, hi);
    if (std::isnan(x) || x < At(axis, stride, 0)) return Answer(Z91_IntervalBelow, 0, skip == 1 ? 2 : 1, lo, hi);
    if (x > At(axis, stride, n - 1)) return Answer(Z91_IntervalAbove, skip == n - 2 ? n - 3 : n - 2, n - 1, lo, hi);
    int32_t l = 0;
    int32_t h = n - 1;
    while (h - l > 1 && !(h - l == 2 && l + 1 == skip)) {
        int32_t mid = l + (h - l) / 2;
        if (mid == skip) mid = skip - 1 == l ? skip + 1 : skip - 1;
        const double value = At(axis, stride, mid);
        if (IsMissing(value)) return Answer(Z91_IntervalNone, 0, 0, lo, hi);
        if (x >= value) {
            l = mid;
        } else {
            h = mid;
        }
    }
    return Answer(Z91_IntervalInside, l, h, lo, hi);
}

}  // namespace

int32_t Z91_FindInterval(const double* axis, int32_t n, int32_t stride, double x, int32_t* lo, int32_t* hi) {
    if (axis == nullptr || n <= 1) return Answer(Z91_IntervalNone, 0, 0, lo, hi);
    return SearchAround(axis, n, stride, -1, x, lo, hi);
}

int32_t Z91_FindIntervalSkipping(const double* axis, int32_t n, int32_t stride, int32_t skip, double x, int32_t* lo,
                                 int32_t* hi) {
    if (axis == nullptr) return Answer(Z91_IntervalNone, 0, 0, lo, hi);
    if (skip < 0 || skip >= n) return Z91_FindInterval(axis, n, stride, x, lo, hi);
    if (skip == 0) {
        const int32_t code = Z91_FindInterval(axis + static_cast<std::ptrdiff_t>(stride), n - 1, stride, x, lo, hi);
        ++*lo;
        ++*hi;
        return code;
    }
    if (skip == n - 1) return Z91_FindInterval(axis, n - 1, stride, x, lo, hi);
    // skip lies strictly inside, so there are at least three positions.
    return SearchAround(axis, n, stride, skip, x, lo, hi);
}

void Z91_TableFunction::Bind(BlockVariable* accessor, int32_t flags) {
    xCode = 0;
    yCode = 0;
    axisLineCached = -1;
    valueLineCached = -1;
    byRows = (flags & Z91_TableByRows) != 0 ? 1 : 0;
    axesChecked = (flags & Z91_TableCheckAxes) != 0 ? 0 : 1;
    transposed = (flags & Z91_TableTransposed) != 0 ? 1 : 0;
    kind = Z91_TableUnusable;
    // A refused variable keeps no access data, so that every lookup on it fails instead of reading
    // elements of another size or beyond an empty block.
    access = VarArrayAccessData{};
    if (accessor == nullptr) return;
    VarArrayAccessData found{};
    if (accessor->GetAccessData(&found) == 0 || found.host == 0 || !DescribesDoubles(found)) return;
    if (!IsDoubleMatrix(accessor->GetValueAddress())) return;
    if (found.elements == nullptr || !Addressable(found.rows, found.cols)) return;
    access = found;
    const int32_t forced = flags & Z91_TableKindMask;
    if (forced != 0) {
        kind = forced;
    } else {
        kind = IsMissing(Element(0, 0)) ? Z91_TableTwoArguments : Z91_TableOneArgument;
    }
}

double Z91_TableFunction::Element(int32_t row, int32_t col) const {
    return Elements()[static_cast<std::ptrdiff_t>(static_cast<int64_t>(row) * access.cols + col)];
}

bool Z91_TableFunction::Lookup1D(double x, double* out, int32_t axisLine, int32_t valueLine) {
    if (access.host == 0 || !Addressable(access.rows, access.cols) || Elements() == nullptr) return false;
    if (IsMissing(x)) {
        *out = HugeDouble;
        return true;
    }
    const int32_t lines = byRows != 0 ? access.rows : access.cols;
    if (axisLine < 0 || axisLine >= lines || valueLine < 0 || valueLine >= lines) return false;
    if (axesChecked == 0) {
        if (!SortAxisLine(byRows, access.rows, access.cols, Elements(), axisLine)) {
            *out = HugeDouble;
            xCode = 0;
            axesChecked = 0;
            return false;
        }
        xCode = 0;
    }
    if (axisLine == axisLineCached && valueLine == valueLineCached && InCachedInterval(xCode, xLo, xHi, x)) {
        *out = slope * x + intercept;
        return true;
    }
    axisLineCached = axisLine;
    valueLineCached = valueLine;

    const double* axis = nullptr;
    const double* values = nullptr;
    int32_t n = 0;
    int32_t stride = 0;
    if (byRows != 0) {
        axis = &At(Elements(), access.cols, axisLine);
        values = &At(Elements(), access.cols, valueLine);
        n = access.cols;
        stride = 1;
    } else {
        axis = Elements() + axisLine;
        values = Elements() + valueLine;
        n = access.rows;
        stride = access.cols;
    }
    int32_t lo = 0;
    int32_t hi = 0;
    xCode = Z91_FindInterval(axis, n, stride, x, &lo, &hi);
    if (xCode == Z91_IntervalNone) {
        // Only a one-point axis has a value here; on a longer axis the search met a HugeDouble,
        // and the first point's value would be wrong for every x.
        *out = n == 1 && !IsMissing(axis[0]) ? values[0] : HugeDouble;
        return true;
    }
    xLo = At(axis, stride, lo);
    xHi = At(axis, stride, hi);
    const double p = At(values, stride, lo);
    const double q = At(values, stride, hi);
    if (IsMissing(xLo) || IsMissing(xHi) || IsMissing(p) || IsMissing(q)) {
        *out = HugeDouble;
        xCode = 0;
        return true;
    }
    const double d = xHi - xLo;
    double result = q;
    slope = 0.0;
    intercept = q;
    if (d != 0.0) {
        slope = (q - p) / d;
        intercept = q - slope * xHi;
        result = slope * x + intercept;
        if (Faulted(slope, 0.0) || Faulted(intercept, 0.0) || Faulted(result, x)) {
            // A segment too steep to compute counts as flat at its upper value.
            slope = 0.0;
            intercept = q;
            result = q;
        }
    }
    *out = result;
    return true;
}

bool Z91_TableFunction::Lookup2D(double x, int32_t xLine, double y, int32_t yLine, double* out) {
    if (access.host == 0 || access.rows < 2 || access.cols < 2 || !Addressable(access.rows, access.cols) ||
        Elements() == nullptr)
        return false;
    // Positions along each header line, the corner included.
    const int32_t xCount = transposed != 0 ? access.cols : access.rows;
    const int32_t yCount = transposed != 0 ? access.rows : access.cols;
    const int32_t xStride = transposed != 0 ? 1 : access.cols;
    const int32_t yStride = transposed != 0 ? access.cols : 1;
    const bool xFixed = xLine > 0;
    const bool yFixed = yLine > 0;
    if (xFixed ? xLine >= xCount : IsMissing(x)) {
        *out = HugeDouble;
        return true;
    }
    if (yFixed ? yLine >= yCount : IsMissing(y)) {
        *out = HugeDouble;
        return true;
    }
    // The x interval, its knots and its segment are shared with the one-argument look-up: what that
    // left there belongs to other lines of the table, and it must search afresh after this one.
    if (axisLineCached >= 0) {
        xCode = 0;
        axisLineCached = -1;
        valueLineCached = -1;
    }
    double* elements = Elements();
    if (axesChecked == 0) {
        if (!SortAxisLineSkipping(transposed, access.rows, access.cols, elements, 0, 0) ||
            !SortAxisLineSkipping(transposed != 0 ? 0 : 1, access.rows, access.cols, elements, 0, 0)) {
            *out = HugeDouble;
            axesChecked = 0;
            return true;
        }
        xCode = 0;
        yCode = 0;
    }
    // Puts one coordinate on its fixed line, or between the header knots around it; true when its
    // header gives no place for it: a knot is missing, or the search met a HugeDouble on a header
    // of more than one line (where "no interval" means nothing else).
    auto place = [elements](bool fixed, int32_t line, double v, int32_t count, int32_t stride, int32_t& code,
                            int32_t& loIndex, int32_t& hiIndex, double& lo, double& hi) {
        if (fixed) {
            loIndex = line;
            hiIndex = line;
            code = 0;
            return false;
        }
        if (!InCachedInterval(code, lo, hi, v)) {
            code = Z91_FindIntervalSkipping(elements, count, stride, 0, v, &loIndex, &hiIndex);
            lo = At(elements, stride, loIndex);
            hi = At(elements, stride, hiIndex);
        }
        return IsMissing(lo) || IsMissing(hi) || (code == Z91_IntervalNone && count > 2);
    };
    const bool xLost = place(xFixed, xLine, x, xCount, xStride, xCode, xLoIndex, xHiIndex, xLo, xHi);
    const bool yLost = place(yFixed, yLine, y, yCount, yStride, yCode, yLoIndex, yHiIndex, yLo, yHi);

    auto cell = [&](int32_t xIndex, int32_t yIndex) {
        return transposed != 0 ? Element(yIndex, xIndex) : Element(xIndex, yIndex);
    };
    const double z00 = cell(xLoIndex, yLoIndex);
    const double z10 = cell(xHiIndex, yLoIndex);
    const double z01 = cell(xLoIndex, yHiIndex);
    const double z11 = cell(xHiIndex, yHiIndex);
    if (IsMissing(z00) || IsMissing(z10) || IsMissing(z01) || IsMissing(z11) || xLost || yLost) {
        *out = HugeDouble;
        xCode = 0;
        return true;
    }

    double a = z01;
    double b = z11;
    if (yLoIndex != yHiIndex && !DoublesEqual(yLo, yHi)) {
        const double t = y - yLo;
        const double d = yHi - yLo;
        a = t * (z01 - z00) / d + z00;
        b = t * (z11 - z10) / d + z10;
        if (Faulted(a, y) || Faulted(b, y)) {
            a = (z00 + z01) * 0.5;
            b = (z10 + z11) * 0.5;
        }
    }
    double result = b;
    if (xLoIndex != xHiIndex && !DoublesEqual(xHi, xLo)) {
        slope = (b - a) / (xHi - xLo);
        intercept = b - slope * xHi;
        result = slope * x + intercept;
        if (Faulted(slope, 0.0) || Faulted(intercept, 0.0) || Faulted(result, x)) result = b;
    }
    *out = result;
    return true;
}

double Z91_TableFunction::Finish(const double* found) const {
    return found != nullptr && !IsMissing(*found) ? *found : defaultValue;
}

double Z91_TableFunction::ValueAt(double x, int32_t axisLine, int32_t valueLine) {
    double value = HugeDouble;
    if (kind == Z91_TableOneArgument) return Finish(Lookup1D(x, &value, axisLine, valueLine) ? &value : nullptr);
    if (kind == Z91_TableTwoArguments) return Finish(Lookup2D(x, -1, 0.0, 1, &value) ? &value : nullptr);
    return defaultValue;
}

double Z91_TableFunction::Value(double x, double y) {
    double value = HugeDouble;
    if (kind == Z91_TableOneArgument) return Finish(Lookup1D(x, &value, 0, 1) ? &value : nullptr);
    if (kind == Z91_TableTwoArguments) return Finish(Lookup2D(x, -1, y, -1, &value) ? &value : nullptr);
    return defaultValue;
}

double Z91_TableFunction::ValueOnYLine(double x, int32_t yLine) {
    double value = HugeDouble;
    if (kind == Z91_TableOneArgument) return Finish(Lookup1D(x, &value, 0, 1) ? &value : nullptr);
    if (kind == Z91_TableTwoArguments) return Finish(Lookup2D(x, -1, HugeDouble, yLine, &value) ? &value : nullptr);
    return defaultValue;
}

double Z91_TableFunction::ValueOnXLine(int32_t xLine, double y) {
    double value = HugeDouble;
    if (kind == Z91_TableTwoArguments) return Finish(Lookup2D(HugeDouble, xLine, y, -1, &value) ? &value : nullptr);
    return defaultValue;
}

double Z91_TableFunction::Evaluate(double x, double b) {
    if (kind == Z91_TableOneArgument) {
        // A line number that no int32 holds (or a NaN) selects no line: converting it would be
        // undefined.
        if (!(b > -2147483649.0 && b < 2147483648.0)) return defaultValue;
        return ValueAt(x, 0, static_cast<int32_t>(b));
    }
    if (kind == Z91_TableTwoArguments) return Value(x, b);
    return defaultValue;
}

bool Z91_TableFunction::SortAxisLine(int32_t sortByRows, int32_t rows, int32_t cols, double* elements, int32_t line) {
    return SortAxisLineSkipping(sortByRows, rows, cols, elements, line, -1);
}

bool Z91_TableFunction::SortAxisLineSkipping(int32_t sortByRows, int32_t rows, int32_t cols, double* elements,
                                             int32_t line, int32_t skip) {
    axesChecked = 1;
    if (elements == nullptr || !Addressable(rows, cols)) return false;
    const bool alongRow = sortByRows != 0;
    if (line < 0 || line >= (alongRow ? rows : cols)) return false;
    const int32_t n = alongRow ? cols : rows;
    if (skip < 0 || skip >= n) skip = -1;
    // The line's values: a row's are adjacent, a column's lie a row apart.
    double* axis = alongRow ? &At(elements, cols, line) : elements + line;
    const int32_t stride = alongRow ? 1 : cols;
    auto value = [&](int32_t k) { return At(axis, stride, k); };
    auto next = [&](int32_t k) { return k + 1 == skip ? k + 2 : k + 1; };

    const int32_t first = skip == 0 ? 1 : 0;
    if (first >= n) return true;
    if (IsMissing(value(first))) return false;
    bool ordered = true;
    for (int32_t previous = first, k = next(first); k < n; previous = k, k = next(k)) {
        if (IsMissing(value(k))) return false;
        if (value(k) < value(previous)) {
            ordered = false;
            break;
        }
    }
    if (ordered) return true;

    for (int32_t j = 0; j <= n - 2; ++j) {
        if (j == skip) continue;
        int32_t candidate = j;
        for (int32_t k = j + 1; k < n; ++k) {
            if (k == skip) continue;
            const double v = value(k);
            const double c = value(candidate);
            if (v < c || std::isnan(v) || std::isnan(c)) candidate = k;
        }
        if (candidate == j) continue;
        if (alongRow) {
            for (int32_t r = 0; r < rows; ++r) {
                double* row = &At(elements, cols, r);
                std::swap(row[j], row[candidate]);
            }
        } else {
            double* a = &At(elements, cols, j);
            double* b = &At(elements, cols, candidate);
            for (int32_t c = 0; c < cols; ++c) std::swap(a[c], b[c]);
        }
    }
    return true;
}

int32_t Z91_TableFunction::SharedStatus() {
    return TableFunctionSharedStatus;
}
