// The interval searches as tables of (axis, x) -> (code, lo, hi). NaN sits wherever a search must
// not look: read, it would count as HugeDouble and turn the answer into "no interval".
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "framework/HugeDouble.h"
#include "support/tables/Z91TableFunction.h"

namespace {

const double NaN = std::nan("");

struct Interval {
    // Both bounds are zero-based positions in the axis as passed in. A skipped position still
    // counts, so an interval across skip 1 reads 0 to 2.
    int32_t code, lo, hi;
    // Compares all three members, so a right code with a wrong bound still fails the case.
    bool operator==(const Interval&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Interval& i) {
    return out << "code " << i.code << " [" << i.lo << ", " << i.hi << "]";
}

constexpr int32_t None = Z91_IntervalNone;
constexpr int32_t Below = Z91_IntervalBelow;
constexpr int32_t Above = Z91_IntervalAbove;
constexpr int32_t Inside = Z91_IntervalInside;

// A search over a whole axis, or over all of it but position skip.
struct SearchCase {
    const char* why;
    std::vector<double> axis;
    // The position to leave out. The cases without a skip carry -1, and their test passes its own
    // out-of-range positions instead.
    int32_t skip;
    double x;
    Interval expected;
};

// Takes the skip apart from the case, so that one case can be run with several skips; c.skip is
// not read here.
Interval SearchSkipping(const SearchCase& c, int32_t skip) {
    // No expected interval holds a -1, so a bound the search leaves unwritten shows up as a
    // mismatch.
    Interval got{-1, -1, -1};
    const auto n = static_cast<int32_t>(c.axis.size());
    got.code = Z91_FindIntervalSkipping(c.axis.data(), n, 1, skip, c.x, &got.lo, &got.hi);
    return got;
}

// A skip outside the axis leaves nothing out: the skipping search answers as the plain one.
TEST(FindIntervalTest, AnswersTheIntervalAroundX) {
    const double H = HugeDouble;
    // The last cases fix how far the search reads. With five values the middle is position 2: for
    // x = 3 the value 2 sends it up to the HugeDouble at position 3 and there is no interval,
    // while for x = 0.5 it goes down and that HugeDouble does not matter.
    const SearchCase cases[] = {
        {"below the first", {1, 2, 4}, -1, 0, {Below, 0, 1}},
        {"a NaN counts as below", {1, 2, 4}, -1, NaN, {Below, 0, 1}},
        {"at the first", {1, 2, 4}, -1, 1, {Inside, 0, 1}},
        {"between", {1, 2, 4}, -1, 1.5, {Inside, 0, 1}},
        {"at an inner knot", {1, 2, 4}, -1, 2, {Inside, 1, 2}},
        {"at the last lands in the last interval", {1, 2, 4}, -1, 4, {Inside, 1, 2}},
        {"above the last", {1, 2, 4}, -1, 5, {Above, 1, 2}},
        {"two values, above", {1, 2}, -1, 3, {Above, 0, 1}},
        {"after the last of repeated values", {1, 2, 2, 3}, -1, 2, {Inside, 2, 3}},
        {"repeated values at the end", {1, 2, 2}, -1, 2, {Inside, 1, 2}},
        {"one value", {7}, -1, 7, {None, 0, 0}},
        {"HugeDouble first", {H, 1, 2}, -1, 1.5, {None, 0, 0}},
        {"NaN first", {NaN, 1, 2}, -1, 1.5, {None, 0, 0}},
        {"HugeDouble last", {0, 1, 2, H}, -1, 0.5, {None, 0, 0}},
        {"HugeDouble met by the bisection", {0, 1, 2, H, 4}, -1, 3, {None, 0, 0}},
        {"HugeDouble the bisection never probes", {0, 1, 2, H, 4}, -1, 0.5, {Inside, 0, 1}},
    };
    for (const auto& c : cases) {
        const auto n = static_cast<int32_t>(c.axis.size());
        Interval got{-1, -1, -1};
        got.code = Z91_FindInterval(c.axis.data(), n, 1, c.x, &got.lo, &got.hi);
        EXPECT_EQ(got, c.expected) << c.why;
        EXPECT_EQ(SearchSkipping(c, -1), c.expected) << c.why << ", skip -1";
        // Position n is the first one past the end, as -1 is the last one before the start.
        EXPECT_EQ(SearchSkipping(c, n), c.expected) << c.why << ", skip n";
    }
}

TEST(FindIntervalTest, ReadsOnlyEveryStrideThValueAndNothingOfAnEmptyAxis) {
    const double interleaved[] = {1, NaN, 2, NaN, 4, NaN};
    Interval got{-1, -1, -1};
    // Stride 2 picks 1, 2, 4 out of the six elements. The bounds count picked values, not
    // elements: 3 lies between 2 and 4, so the answer is 1 and 2, not 2 and 4.
    got.code = Z91_FindInterval(interleaved, 3, 2, 3, &got.lo, &got.hi);
    EXPECT_EQ(got, (Interval{Inside, 1, 2}));

    got = {-1, -1, -1};
    // With a count of zero the null pointer must not be read, yet both bounds are still set to 0.
    got.code = Z91_FindInterval(nullptr, 0, 1, 3, &got.lo, &got.hi);
    EXPECT_EQ(got, (Interval{None, 0, 0}));
    got = {-1, -1, -1};
    // A negative count is answered as an empty axis, even though there are elements behind the
    // pointer.
    got.code = Z91_FindInterval(interleaved, -5, 1, 3, &got.lo, &got.hi);
    EXPECT_EQ(got, (Interval{None, 0, 0}));
}

// The skipped position holds a NaN throughout.
TEST(FindIntervalTest, SkippingNeverReadsTheSkippedPosition) {
    const double H = HugeDouble;
    // Expected bounds are positions in the full axis, the skipped one included. In {1, 2, NaN, 4,
    // 8} the middle is the skipped position 2, so x = 3 has to be settled by its neighbours 2 and
    // 4, giving 1 and 3.
    const SearchCase cases[] = {
        {"skip 0: below", {NaN, 1, 2, 4}, 0, 0, {Below, 1, 2}},
        {"skip 0: inside, raised by one", {NaN, 1, 2, 4}, 0, 1.5, {Inside, 1, 2}},
        {"skip 0: at the last", {NaN, 1, 2, 4}, 0, 4, {Inside, 2, 3}},
        {"skip 0: above", {NaN, 1, 2, 4}, 0, 5, {Above, 2, 3}},
        {"skip 0: one value left answers 1, 1", {NaN, 5}, 0, 3, {None, 1, 1}},
        {"skip 0: HugeDouble last", {NaN, 1, 2, H}, 0, 1.5, {None, 1, 1}},
        {"skip last: inside", {1, 2, 4, NaN}, 3, 3, {Inside, 1, 2}},
        {"skip last: above", {1, 2, 4, NaN}, 3, 5, {Above, 1, 2}},
        {"skip 1: below reaches past it", {1, NaN, 2, 4, 8}, 1, 0, {Below, 0, 2}},
        {"skip 1: interval across it", {1, NaN, 2, 4, 8}, 1, 1.5, {Inside, 0, 2}},
        {"skip 1: later interval", {1, NaN, 2, 4, 8}, 1, 3, {Inside, 2, 3}},
        {"skip 1: above", {1, NaN, 2, 4, 8}, 1, 9, {Above, 3, 4}},
        {"skip n-2: above reaches past it", {1, 2, 4, NaN, 8}, 3, 9, {Above, 2, 4}},
        {"skip n-2: interval across it", {1, 2, 4, NaN, 8}, 3, 5, {Inside, 2, 4}},
        {"skip n-2: earlier interval", {1, 2, 4, NaN, 8}, 3, 3, {Inside, 1, 2}},
        {"mid on skip moves to both sides", {1, 2, NaN, 4, 8}, 2, 3, {Inside, 1, 3}},
        {"mid on skip, upper side", {1, 2, NaN, 4, 8}, 2, 5, {Inside, 3, 4}},
        {"HugeDouble first", {H, 2, NaN, 4, 8}, 2, 5, {None, 0, 0}},
        {"HugeDouble met beside the skip", {1, 2, NaN, H, 8}, 2, 5, {None, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(SearchSkipping(c, c.skip), c.expected) << c.why;
}

}  // namespace
