// The compiled user functions of the calculators, read through each one's own argument record.
// Every record holds values that all differ, so an argument read from the wrong slot shows.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/HugeDouble.h"
#include "plugins/evaluator7/UserFunction.h"
#include "plugins/tabulator10/UserFunction.h"
#include "plugins/tabulator3/UserFunction.h"
#include "plugins/tabulator6/UserFunction.h"
#include "plugins/tabulator9/UserFunction.h"
#include "support/functions/ProductIntegral.h"
#include "support/functions/UserFormulas.h"

namespace {

using Values = std::map<std::string, double>;

// The record a calculator fills from its inputs: each slot by its name.
template <std::size_t N>
std::vector<double> Record(const char* const (&names)[N], const Values& values) {
    std::vector<double> record;
    for (const char* name : names) record.push_back(values.at(name));
    return record;
}

struct IntegralCase {
    const char* why;
    double min, max, step, y, a, b, c, k, xmax;
    double expected;
};

// The derivative of the ramp is 1/xmax wherever the samples stay inside (0, xmax), and the
// piecewise-linear factor is linear when y lies outside the range, so Simpson's rule is exact up
// to rounding there.
double IntegralInsideRamp(double min, double max, double y, double a, double b, double k, double xmax) {
    const double squares = (max * max - min * min) / 2;
    if (y >= max) return (-a * y * (max - min) + (a + k) * squares) / xmax;
    return (b * y * (max - min) + (k - b) * squares) / xmax;
}

const IntegralCase IntegralCases[] = {
    {"y above the range", 0.25, 1.75, 0.3, 5.0, 1.5, 2.5, 7.0, 0.75, 3.0,
     IntegralInsideRamp(0.25, 1.75, 5.0, 1.5, 2.5, 0.75, 3.0)},
    {"y below the range", 0.5, 2.5, 0.35, -4.0, 1.25, 0.6, 9.0, 2.25, 3.5,
     IntegralInsideRamp(0.5, 2.5, -4.0, 1.25, 0.6, 2.25, 3.5)},
    {"limits swapped", 1.75, 0.25, 0.3, 5.0, 1.5, 2.5, 7.0, 0.75, 3.0,
     -IntegralInsideRamp(0.25, 1.75, 5.0, 1.5, 2.5, 0.75, 3.0)},
};

Values IntegralValues(const IntegralCase& c, const std::string& prefix) {
    return {{prefix + "_min", c.min},
            {prefix + "_max", c.max},
            {prefix + "_step", c.step},
            {"y", c.y},
            {"a", c.a},
            {"b", c.b},
            {"c", c.c},
            {"k", c.k},
            {"xmax", c.xmax}};
}

TEST(UserFunctionTest, IntegralCalculatorsReadTheirOwnRecords) {
    for (const IntegralCase& c : IntegralCases) {
        const std::vector<double> r10 = Record(tabulator10::ArgumentNames, IntegralValues(c, "z91_1E100000"));
        const std::vector<double> r6 = Record(tabulator6::ArgumentNames, IntegralValues(c, "z91_7A0F0000"));
        const std::vector<double> r7 = Record(evaluator7::ArgumentNames, IntegralValues(c, "z91_1E100000"));
        const double value = tabulator10::MainFunction(r10.data());
        EXPECT_NEAR(value, c.expected, 1e-9 * std::abs(c.expected)) << c.why;
        EXPECT_EQ(tabulator6::MainFunction(r6.data()), value) << c.why;
        EXPECT_EQ(evaluator7::MainFunction(r7.data()), value) << c.why;
    }
}

TEST(UserFunctionTest, IntegralCalculatorsPassMissingValuesOn) {
    Values values = IntegralValues(IntegralCases[0], "z91_1E100000");
    values["z91_1E100000_max"] = HugeDouble;
    EXPECT_EQ(tabulator10::MainFunction(Record(tabulator10::ArgumentNames, values).data()), HugeDouble);
    EXPECT_EQ(evaluator7::MainFunction(Record(evaluator7::ArgumentNames, values).data()), HugeDouble);
}

TEST(UserFunctionTest, SubFunctionsOfTheIntegral) {
    using namespace ProductIntegral;
    using namespace UserFormulas;
    const struct {
        double x, y;
        double expected;
    } f1[] = {
        {0.5, 2.0, -3.0 * 1.5 + 11.0 * 0.5},  // y > x: a
        {4.0, 2.0, -5.0 * 2.0 + 11.0 * 4.0},  // otherwise: b
        {2.0, 2.0, 11.0 * 2.0},
    };
    for (const auto& c : f1) EXPECT_EQ(_f_f1(nullptr, c.x, c.y, 3.0, 5.0, 7.0, 11.0), c.expected) << c.x;
    EXPECT_EQ(_f_f1(nullptr, 0.5, 2.0, 3.0, 5.0, -100.0, 11.0), _f_f1(nullptr, 0.5, 2.0, 3.0, 5.0, 7.0, 11.0))
        << "c is not used";

    const struct {
        double x, xmax;
        double ramp;
        double slope;
    } ramps[] = {
        {-0.5, 2.0, 0.0, 0.0}, {0.5, 2.0, 0.25, 0.5}, {3.0, 2.0, 1.0, 0.0},
        {0.0, 2.0, 0.0, 0.25}, {2.0, 2.0, 1.0, 0.25},
    };
    for (const auto& c : ramps) {
        EXPECT_EQ(_f_src(nullptr, c.x, c.xmax), c.ramp) << c.x;
        EXPECT_NEAR(_f_f2(nullptr, c.x, c.xmax), c.slope, 1e-9) << c.x;
    }
    // Only x above xmax is 1: on a ramp of no length x = xmax = 0 divides 0 by 0.
    EXPECT_TRUE(std::isnan(_f_src(nullptr, 0.0, 0.0)));
    EXPECT_EQ(_f_src(nullptr, 1e-300, 0.0), 1.0);
    EXPECT_EQ(_f_src1(nullptr, 0.5, 2.0, 3.0, 5.0, 7.0, 11.0, 2.0),
              _f_f1(nullptr, 0.5, 2.0, 3.0, 5.0, 7.0, 11.0) * _f_f2(nullptr, 0.5, 2.0));
}

TEST(UserFunctionTest, Tabulator9) {
    const struct {
        Values values;
        double expected;
    } cases[] = {
        {{{"x", 0.5}, {"y", 2.0}, {"a", 3.0}, {"b", 5.0}, {"c", 7.0}, {"k", 11.0}}, -3.0 * 1.5 + 11.0 * 0.5},
        {{{"x", 4.0}, {"y", 2.0}, {"a", 3.0}, {"b", 5.0}, {"c", 7.0}, {"k", 11.0}}, -5.0 * 2.0 + 11.0 * 4.0},
        {{{"x", 2.0}, {"y", 0.5}, {"a", 13.0}, {"b", 0.25}, {"c", 17.0}, {"k", -1.0}}, -0.25 * 1.5 - 2.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tabulator9::MainFunction(Record(tabulator9::ArgumentNames, c.values).data()), c.expected);
    }
}

TEST(UserFunctionTest, Tabulator3) {
    const struct {
        double x, xmax;
        double expected;
    } cases[] = {
        {0.0, 1.0, 0.5},   // every estimate is (0.5h - 0) / h
        {0.3, 2.0, 0.5},   // inside the ramp: 1/xmax
        {2.0, 0.3, 0.0},   // beyond the ramp
        {-1.0, 4.0, 0.0},  // before the ramp
        {4.0, 4.0, 0.125},
    };
    for (const auto& c : cases) {
        const std::vector<double> record = Record(tabulator3::ArgumentNames, {{"x", c.x}, {"xmax", c.xmax}});
        EXPECT_NEAR(tabulator3::MainFunction(record.data()), c.expected, 1e-10) << c.x << ", " << c.xmax;
    }
    const double atZero[] = {0.0, 1.0};
    EXPECT_EQ(tabulator3::MainFunction(atZero), 0.5);
}

// Fixed bit patterns of results that involve rounding on every path (kinks inside the range,
// ramp ends, the derivative's halving steps): the same on every build of the plug-ins.
TEST(UserFunctionTest, ResultsAreBitIdenticalEverywhere) {
    const double r10[] = {0.6, -0.5, 1.5, 0.125, 1.5, 2.5, 1.0, 7.0, 0.75};
    const double r10Coarse[] = {0.3, 0.1, 2.9, 0.7, 1.1, 0.9, 2.2, 0.4, 0.35};
    const double r9[] = {0.1, 0.7, 1.3, 2.9, 5.0, 0.37};
    const double r3[] = {0.7, 0.9};
    const struct {
        const char* name;
        double value;
        uint64_t bits;
    } cases[] = {
        {"tabulator10", tabulator10::MainFunction(r10), 0xbfb888888889dc4bull},
        {"tabulator10 coarse", tabulator10::MainFunction(r10Coarse), 0xbfd780c698145114ull},
        {"tabulator9", tabulator9::MainFunction(r9), 0xbfe7c6a7ef9db22dull},
        {"tabulator3", tabulator3::MainFunction(r3), 0x3ff1c71c71c60000ull},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::bit_cast<uint64_t>(c.value), c.bits)
            << c.name << " = " << c.value << std::hex << " bits 0x" << std::bit_cast<uint64_t>(c.value);
    }
}

}  // namespace
