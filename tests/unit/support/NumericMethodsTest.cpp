// The Simpson integral and the central-difference derivative: sample order, interval counts,
// missing values and the stopping rules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "support/functions/NumericMethods.h"

namespace {

// NaN is unequal even to itself, so a result expected to be NaN is checked with std::isnan.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Records every point the method asks for.
struct Recorder {
    // The tests read the points after the call, so the method must call the object it is given and
    // not a copy of it.
    std::vector<double> points;
    double (*f)(double) = [](double t) { return t; };
    double operator()(double t) {
        points.push_back(t);
        return f(t);
    }
};

// The count of half-intervals is range/step rounded up, but at least 2, and each is split in two.
// So 5/2 = 2.5 becomes 3 half-intervals, 6 intervals and 7 samples. A step that is zero, negative,
// missing or too small for a 32-bit count falls back to the minimum of 2, hence 4 intervals.
TEST(SimpsonIntegralTest, IntervalCountsFollowRangeOverStep) {
    const struct {
        const char* why;
        double lower, upper, step;
        std::size_t intervals;
    } cases[] = {
        {"range/step 2.5 rounds up to 3 half-intervals", 0.0, 5.0, 2.0, 6},
        {"range/step 1.0000001 gives 2", 0.0, 1.0000001, 1.0, 4},
        {"range/step 4", 0.0, 1.0, 0.25, 8},
        {"step 0", 0.0, 1.0, 0.0, 4},
        {"negative step", 0.0, 1.0, -1.0, 4},
        {"step equal to the range", 0.0, 1.0, 1.0, 4},
        {"step beyond the range", 0.0, 1.0, 7.0, 4},
        {"step missing", 0.0, 1.0, HugeDouble, 4},
        {"step NaN", 0.0, 1.0, NaN, 4},
        {"quotient beyond 32 bits", 0.0, 1.0, 1e-10, 4},
    };
    for (const auto& c : cases) {
        Recorder r;
        SimpsonIntegral(c.lower, c.upper, c.step, r);
        EXPECT_EQ(r.points.size(), c.intervals + 1) << c.why;
    }
}

TEST(SimpsonIntegralTest, SamplesByRepeatedAdditionAndEndsAtTheUpperLimitItself) {
    Recorder r;
    const double lower = 0.2;
    const double upper = 0.7;
    SimpsonIntegral(lower, upper, 0.2, r);  // 3 half-intervals, 6 intervals
    const double h = (upper - lower) / 6;
    std::vector<double> expected{lower};
    double x = lower;
    // The comparison below is exact, so the five inner points must be built by the same repeated
    // addition; lower + i * h could round differently.
    for (int i = 0; i < 5; ++i) expected.push_back(x = x + h);
    expected.push_back(upper);
    EXPECT_EQ(r.points, expected);
    EXPECT_NE(x + h, upper) << "the accumulated point would miss the limit in this case";
}

TEST(SimpsonIntegralTest, WeightsAndScaleAreExact) {
    // Samples 1, 2, 3, 4, 5 at t = 0..4 (h = 1): (1 + 4*2 + 2*3 + 4*4 + 5) / 3 = 12.
    EXPECT_EQ(SimpsonIntegral(0.0, 4.0, 2.0, [](double t) { return t + 1.0; }), 12.0);
    // With h = 0.25 the weighted sum is 0 + 0.25 + 0.5 + 2.25 + 1 = 4, and 4 * 0.25 / 3 = 1/3.
    // Only the division by 3 rounds, which allows an exact comparison.
    EXPECT_EQ(SimpsonIntegral(0.0, 1.0, 0.5, [](double t) { return t * t; }), 1.0 / 3.0);
}

TEST(SimpsonIntegralTest, EqualLimitsGiveZero) {
    EXPECT_EQ(SimpsonIntegral(2.0, 2.0, 0.5, [](double t) { return t * 3.0; }), 0.0);
}

TEST(SimpsonIntegralTest, SwappedLimitsNegateAndEndAtTheGivenLowerLimit) {
    Recorder r;
    r.f = [](double t) { return t * t; };
    const double forward = SimpsonIntegral(0.2, 1.3, 0.1, [](double t) { return t * t; });
    // Swapped limits are sampled upwards from the smaller one, as in the forward call, and the
    // sign is changed at the end. Equal samples in equal order make the two results exact
    // opposites.
    EXPECT_EQ(SimpsonIntegral(1.3, 0.2, 0.1, r), -forward);
    EXPECT_EQ(r.points.front(), 0.2);
    EXPECT_EQ(r.points.back(), 1.3);
}

TEST(SimpsonIntegralTest, AMissingLimitOrSampleGivesHugeDoubleUnsignedAndAFirstNaNSampleIsTheResult) {
    for (double missing : {HugeDouble, NaN}) {
        // The integrand is a valid constant, so the missing result can come only from the limit.
        EXPECT_EQ(SimpsonIntegral(missing, 1.0, 0.1, [](double) { return 1.0; }), HugeDouble);
        EXPECT_EQ(SimpsonIntegral(0.0, missing, 0.1, [](double) { return 1.0; }), HugeDouble);
        // 9 samples; a missing value at each of them, the upper limit included, swapped or not
        for (int at = 0; at < 9; ++at) {
            for (bool swapped : {false, true}) {
                int calls = 0;
                // The count starts at 0, so the missing value is returned on call number at + 1.
                auto f = [&](double) { return calls++ == at ? missing : 1.0; };
                // Swapping must not turn the marker into -HugeDouble, which callers would take for
                // a number.
                const double result =
                    swapped ? SimpsonIntegral(1.0, 0.0, 0.125, f) : SimpsonIntegral(0.0, 1.0, 0.125, f);
                // The first sample is itself the result; any later one makes it HugeDouble.
                if (at == 0 && std::isnan(missing))
                    EXPECT_TRUE(std::isnan(result)) << (swapped ? "swapped" : "");
                else
                    EXPECT_EQ(result, HugeDouble) << "sample " << at << (swapped ? " swapped" : "");
                EXPECT_EQ(calls, at + 1) << "sampling stops at the missing value";
            }
        }
    }
}

// Twice the count must fit a signed 32-bit integer: 2^30 - 1 doubles to 2147483646, which fits,
// but 2^30 doubles to 2^31, which does not. Such counts are reported as 0. A quotient of 2^31 or
// more no longer fits even before doubling and takes the fallback of 2 instead.
TEST(SimpsonIntegralTest, HalfIntervalCountsFromTwoToThe30AreRefusedWithoutSampling) {
    const struct {
        double range;
        int32_t halfIntervals;  // 0: refused
    } cases[] = {
        {1073741823.0, 1073741823},  // 2^30 - 1: still sampled
        {1073741824.0, 0},           // 2^30
        {2147483000.0, 0},           // just below 2^31
        {2147483648.0, 2},           // beyond 32 bits: as a faulted count
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SimpsonHalfIntervals(c.range, 1.0), c.halfIntervals) << c.range;
        int calls = 0;
        auto f = [&](double) -> double {
            ++calls;
            throw std::runtime_error("stop sampling");  // keeps the accepted case short
        };
        if (c.halfIntervals == 0) {
            EXPECT_EQ(SimpsonIntegral(0.0, c.range, 1.0, f), HugeDouble) << c.range;
            EXPECT_EQ(calls, 0) << c.range;
        } else {
            // The exception doubles as evidence that sampling began, without running through some
            // two billion samples.
            EXPECT_THROW(SimpsonIntegral(0.0, c.range, 1.0, f), std::runtime_error) << c.range;
        }
    }
}

TEST(SimpsonIntegralTest, ExceptionsFromTheIntegrandPassThrough) {
    EXPECT_THROW(SimpsonIntegral(0.0, 1.0, 0.5, [](double) -> double { throw std::runtime_error("body"); }),
                 std::runtime_error);
}

// A shifted function that counts its calls and can give a missing value on the nth call.
struct Counted {
    double (*f)(double);
    int calls = 0;
    // Zero-based; -1 never matches, because calls starts at 0.
    int missingAt = -1;
    double operator()(double dx) { return calls++ == missingAt ? HugeDouble : f(dx); }
};

// The first estimate has no predecessor, so 15 small changes in a row need 16 estimates, each made
// from a low and a high sample. The result is compared with a tolerance since rounding in f is
// divided by ever smaller steps.
TEST(CentralDifferenceDerivativeTest, ALinearFunctionSettlesAfterExactly16Estimates) {
    Counted twoT{[](double dx) { return 2.0 * (1.0 + dx); }};
    const double d = CentralDifferenceDerivative(0.1, 1e-05, 15, 100, twoT);
    EXPECT_NEAR(d, 2.0, 1e-10);
    EXPECT_EQ(twoT.calls, 2 * 16);
}

TEST(CentralDifferenceDerivativeTest, AFunctionThatNeverSettlesReturnsThe101stEstimate) {
    // Estimates alternate between 0 and 1, so no two neighbours are within delta.
    int pass = 0;
    auto f = [&](double dx) {
        // Two calls make one estimate, so both must see the same p. For odd p the samples are -h/2
        // and h/2, which gives h/h = 1.
        const int p = pass / 2;
        ++pass;
        return p % 2 == 0 ? 0.0 : dx;  // estimate (high - low) / h = 0 or 2dx/h = 1
    };
    // The limit of 100 allows 100 estimates after the first. The last has p = 100, which is even,
    // so 0 is returned; starting at p = 1 below ends at p = 101 and returns 1.
    EXPECT_EQ(CentralDifferenceDerivative(0.1, 1e-05, 15, 100, f), 0.0);
    EXPECT_EQ(pass, 2 * 101);
    pass = 2;  // start with an estimate of 1 instead
    EXPECT_EQ(CentralDifferenceDerivative(0.1, 1e-05, 15, 100, f), 1.0);
    EXPECT_EQ(pass, 2 + 2 * 101);
}

// Pass p estimates estimates[p]: with a first step of 1 every step is a power of two and every
// division exact.
struct Scripted {
    std::vector<double> estimates;
    int calls = 0;
    double operator()(double dx) {
        // The index wraps round, so a one-entry script such as {3} repeats its value for as long
        // as the method asks.
        const double e = estimates[static_cast<std::size_t>(calls / 2) % estimates.size()];
        ++calls;
        // The high sample lies at dx = h/2 and returns e * h, the low one returns 0, so the
        // quotient is exactly e.
        return dx > 0 ? e * 2.0 * dx : 0.0;
    }
};

TEST(CentralDifferenceDerivativeTest, OnlyConsecutiveChangesBelowDeltaCount) {
    const double infinity = std::numeric_limits<double>::infinity();
    // In the second case 1, 1 counts one small change, the jump to 4 clears the count, and 4, 4, 4
    // supplies the two needed: five estimates. In the first, the change of 0.5 equals delta and
    // does not count, so a third estimate is needed.
    const struct {
        const char* why;
        double delta;
        int32_t iterations;
        std::vector<double> estimates;
        int made;  // estimates before the method stops
    } cases[] = {
        {"a change equal to delta is not small", 0.5, 1, {1, 1.5, 1.5}, 3},
        {"a large change starts the count again", 0.5, 2, {1, 1, 4, 4, 4}, 5},
        {"the first estimate is never small, whatever delta", infinity, 1, {3}, 2},
    };
    for (const auto& c : cases) {
        Scripted f{c.estimates};
        EXPECT_EQ(CentralDifferenceDerivative(1.0, c.delta, c.iterations, 100, f), c.estimates.back()) << c.why;
        EXPECT_EQ(f.calls, 2 * c.made) << c.why;
    }
}

// Calls 0 and 1 form the first estimate, 2 and 3 the second, so a missing call 4 returns the
// second estimate, 2. Within the first pair there is no earlier estimate to fall back on. A
// missing low sample also saves the high one.
TEST(CentralDifferenceDerivativeTest, MissingSamplesEndWithTheEstimateBefore) {
    const auto line = [](double dx) { return 2.0 * dx; };
    const struct {
        const char* why;
        int missingAt;
        double expected;
        int calls;
    } cases[] = {
        {"first low sample", 0, HugeDouble, 1},
        {"first high sample", 1, HugeDouble, 2},
        {"a later pass", 4, 2.0, 5},
        {"a later pass, high sample", 5, 2.0, 6},
    };
    for (const auto& c : cases) {
        Counted f{line};
        f.missingAt = c.missingAt;
        EXPECT_EQ(CentralDifferenceDerivative(0.1, 1e-05, 15, 100, f), c.expected) << c.why;
        EXPECT_EQ(f.calls, c.calls) << c.why;
    }
}

TEST(CentralDifferenceDerivativeTest, StepsAreHalvedFromTheFirstStep) {
    std::vector<double> offsets;
    auto f = [&](double dx) {
        offsets.push_back(dx);
        return dx;
    };
    CentralDifferenceDerivative(0.1, 1e-05, 2, 100, f);  // settles after three estimates
    // The low side is sampled first, at half the current step: 0.1 gives -0.05 and 0.05, then 0.05
    // gives -0.025 and 0.025.
    EXPECT_EQ(offsets, (std::vector<double>{-0.05, 0.05, -0.025, 0.025, -0.0125, 0.0125}));
}

TEST(CentralDifferenceDerivativeTest, UnusableFirstSteps) {
    const struct {
        const char* why;
        double step;
        // Half of the substitute first step, 0.0001.
        double firstOffset;
    } cases[] = {
        {"missing step", HugeDouble, 0.00005},
        {"NaN step", NaN, 0.00005},
        {"negative step", -1.0, 0.00005},
    };
    for (const auto& c : cases) {
        double first = 0.0;
        auto f = [&](double dx) {
            // Zero marks "not recorded yet", which works because the first offset is nonzero in
            // these cases.
            if (first == 0.0) first = dx;
            return dx;
        };
        EXPECT_EQ(CentralDifferenceDerivative(c.step, 1e-05, 15, 100, f), 1.0) << c.why;
        EXPECT_EQ(first, -c.firstOffset) << c.why;
    }
    int calls = 0;
    auto counted = [&](double dx) {
        ++calls;
        return dx;
    };
    // Unlike a negative or missing step, zero is not replaced by the substitute.
    EXPECT_EQ(CentralDifferenceDerivative(0.0, 1e-05, 15, 100, counted), HugeDouble);
    EXPECT_EQ(calls, 0) << "a zero step never divides";
}

TEST(CentralDifferenceDerivativeTest, AStepThatHalvesToZeroGivesHugeDouble) {
    // Half of the smallest positive double rounds to zero, so the offsets vanish at once; the
    // answer must be the missing marker, not a NaN from 0/0.
    const double tiny = std::numeric_limits<double>::denorm_min();
    EXPECT_EQ(CentralDifferenceDerivative(tiny, 1e-05, 15, 100, [](double dx) { return dx; }), HugeDouble);
}

}  // namespace
