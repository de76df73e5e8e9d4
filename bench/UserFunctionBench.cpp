// The compiled user functions and the two numeric methods against loops that do the same
// arithmetic written out by hand. The templates should cost nothing: each pair's ratio of medians
// is printed at the end and should stay within 1.05.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

#include "bench/PairedRatios.h"
#include "framework/HugeDouble.h"
#include "plugins/tabulator10/UserFunction.h"
#include "plugins/tabulator3/UserFunction.h"
#include "support/functions/NumericMethods.h"

namespace {

// The marker or a NaN, in the one quiet comparison that a hand-written check would use: a slower
// spelling here would hide what the methods' own check costs.
bool Missing(double v) {
    return !std::islessgreater(v, HugeDouble);
}

double Ramp(double x, double xmax) {
    if (x < 0) return 0;
    if (x > xmax) return 1;
    return x / xmax;
}

// The derivative of the ramp with the built-in settings, written out.
double HandDerivative(double x, double xmax) {
    double estimate = HugeDouble;
    double previous = HugeDouble;
    int stable = 0;
    int passes = 0;
    double h = 0.1;
    for (;;) {
        const double half = h * 0.5;
        const double low = Ramp(x + -half, xmax);
        if (Missing(low)) break;
        const double high = Ramp(x + half, xmax);
        if (Missing(high)) break;
        // The method's guard: a step halved down to 0 must not divide by zero.
        estimate = h != 0.0 ? (high - low) / h : HugeDouble;
        if (Missing(estimate)) return HugeDouble;
        stable = !Missing(previous) && std::fabs(previous - estimate) < 1e-05 ? stable + 1 : 0;
        if (stable >= 15) break;
        previous = estimate;
        if (++passes > 100) break;
        h = half;
    }
    return estimate;
}

double Product(double t, double y, double a, double b, double k, double xmax) {
    const double f1 = y > t ? -a * (y - t) + k * t : -b * (t - y) + k * t;
    return f1 * HandDerivative(t, xmax);
}

// Simpson's rule over [lower, upper] with lower <= upper and a usable step, written out.
template <class F>
double HandSimpson(double lower, double upper, double step, F f) {
    const double range = upper - lower;
    int m = step >= range ? 2 : static_cast<int>(std::ceil(range / step));
    if (m < 2) m = 2;
    const int n = 2 * m;
    const double h = range / n;
    double x = lower;
    double sum = f(x);
    if (Missing(sum)) return HugeDouble;
    for (int i = 0;;) {
        x = x + h;
        double v = f(x);
        if (Missing(v)) return HugeDouble;
        sum = sum + 4.0 * v;
        if ((i += 2) >= n) break;
        x = x + h;
        v = f(x);
        if (Missing(v)) return HugeDouble;
        sum = sum + 2.0 * v;
    }
    const double v = f(upper);
    if (Missing(v)) return HugeDouble;
    return (sum + v) * h / 3.0;
}

// y, min, max, step, a, b, xmax, c, k: the built-in range 0..100 by 0.125, with the ramp inside it.
const double IntegralRecord[] = {40.0, 0.0, 100.0, 0.125, 1.5, 2.5, 60.0, 0.0, 0.75};

// The records are copied into writable memory that the optimiser must reread on every iteration,
// so that neither side can fold the known values into its code.
template <std::size_t N>
struct Record {
    explicit Record(const double (&values)[N]) {
        for (std::size_t i = 0; i < N; ++i) slots[i] = values[i];
    }
    double slots[N];
};

void Tabulator10_MainFunction(benchmark::State& state) {
    Record record(IntegralRecord);
    for (auto _ : state) {
        benchmark::DoNotOptimize(record);
        benchmark::DoNotOptimize(tabulator10::MainFunction(record.slots));
    }
}

void Tabulator10_HandLoop(benchmark::State& state) {
    Record record(IntegralRecord);
    for (auto _ : state) {
        benchmark::DoNotOptimize(record);
        const double* r = record.slots;
        benchmark::DoNotOptimize(
            HandSimpson(r[1], r[2], r[3], [r](double t) { return Product(t, r[0], r[4], r[5], r[8], r[6]); }));
    }
}

const double DerivativeRecord[] = {0.35, 2.0};

void Tabulator3_MainFunction(benchmark::State& state) {
    Record record(DerivativeRecord);
    for (auto _ : state) {
        benchmark::DoNotOptimize(record);
        benchmark::DoNotOptimize(tabulator3::MainFunction(record.slots));
    }
}

void Tabulator3_HandLoop(benchmark::State& state) {
    Record record(DerivativeRecord);
    for (auto _ : state) {
        benchmark::DoNotOptimize(record);
        benchmark::DoNotOptimize(HandDerivative(record.slots[0], record.slots[1]));
    }
}

double Cubic(double t) {
    return (t * t - 2.0) * t + 0.5;
}

void Simpson_Method(benchmark::State& state) {
    double upper = 3.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(upper);
        benchmark::DoNotOptimize(SimpsonIntegral(0.0, upper, 0.001, Cubic));
    }
}

void Simpson_HandLoop(benchmark::State& state) {
    double upper = 3.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(upper);
        benchmark::DoNotOptimize(HandSimpson(0.0, upper, 0.001, Cubic));
    }
}

double Wave(double x) {
    return std::sin(x) + 0.25 * x;
}

void Derivative_Method(benchmark::State& state) {
    double x = 0.7;
    for (auto _ : state) {
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(
            CentralDifferenceDerivative(0.1, 1e-05, 15, 100, [x](double dx) { return Wave(x + dx); }));
    }
}

void Derivative_HandLoop(benchmark::State& state) {
    double x = 0.7;
    for (auto _ : state) {
        benchmark::DoNotOptimize(x);
        double estimate = HugeDouble;
        double previous = HugeDouble;
        int stable = 0;
        int passes = 0;
        for (double h = 0.1;; h = h * 0.5) {
            const double half = h * 0.5;
            const double low = Wave(x + -half);
            if (Missing(low)) break;
            const double high = Wave(x + half);
            if (Missing(high)) break;
            estimate = h != 0.0 ? (high - low) / h : HugeDouble;
            if (Missing(estimate)) break;
            stable = !Missing(previous) && std::fabs(previous - estimate) < 1e-05 ? stable + 1 : 0;
            if (stable >= 15) break;
            previous = estimate;
            if (++passes > 100) break;
        }
        benchmark::DoNotOptimize(estimate);
    }
}

BENCHMARK(Tabulator10_MainFunction)->Repetitions(bench::PairRepetitions);
BENCHMARK(Tabulator10_HandLoop)->Repetitions(bench::PairRepetitions);
BENCHMARK(Tabulator3_MainFunction)->Repetitions(bench::PairRepetitions);
BENCHMARK(Tabulator3_HandLoop)->Repetitions(bench::PairRepetitions);
BENCHMARK(Simpson_Method)->Repetitions(bench::PairRepetitions);
BENCHMARK(Simpson_HandLoop)->Repetitions(bench::PairRepetitions);
BENCHMARK(Derivative_Method)->Repetitions(bench::PairRepetitions);
BENCHMARK(Derivative_HandLoop)->Repetitions(bench::PairRepetitions);

// The hand loops must compute exactly what the methods compute, or the comparison means nothing.
bool SameResults() {
    const double* r = IntegralRecord;
    const double a = tabulator10::MainFunction(r);
    const double b = HandSimpson(r[1], r[2], r[3], [r](double t) { return Product(t, r[0], r[4], r[5], r[8], r[6]); });
    const double c = tabulator3::MainFunction(DerivativeRecord);
    const double d = HandDerivative(DerivativeRecord[0], DerivativeRecord[1]);
    const double e = SimpsonIntegral(0.0, 3.0, 0.001, Cubic);
    const double f = HandSimpson(0.0, 3.0, 0.001, Cubic);
    return a == b && c == d && e == f;
}

}  // namespace

int main(int argc, char** argv) {
    if (!SameResults()) {
        std::fprintf(stderr, "a hand loop computes something other than its method\n");
        return 1;
    }
    return bench::RunPairs(argc, argv,
                           {{"Tabulator10_MainFunction", "Tabulator10_HandLoop"},
                            {"Tabulator3_MainFunction", "Tabulator3_HandLoop"},
                            {"Simpson_Method", "Simpson_HandLoop"},
                            {"Derivative_Method", "Derivative_HandLoop"}},
                           1.05);
}
