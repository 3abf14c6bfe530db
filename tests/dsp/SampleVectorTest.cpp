// Tests of the lane helpers that pick values by comparison: each lane must follow the scalar rule,
// NaN and signed zeros included.
#include "dsp/SampleVector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace korval {
namespace {

// Empty on purpose: the tests need only the element type, from which they form the vector type.
template <typename T> class SampleVectorTyped : public ::testing::Test {
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(SampleVectorTyped, Precisions);

// Compares representations, since == would accept -0 for +0 and would reject a NaN that came
// through unchanged.
template <typename T> bool sameBits(T a, T b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Holds the limits used below, values just inside and outside 0.7 and just outside -0.7, both
// zeros, both infinities and NaN with either sign.
template <typename T> std::vector<T> edgeValues()
{
    const T nan = std::numeric_limits<T>::quiet_NaN();
    const T infinity = std::numeric_limits<T>::infinity();
    return {T(0),        -T(0), T(0.7), T(-0.7),  T(0.5),    T(-0.5), T(0.69999), T(0.70001),
            T(-0.70001), T(3),  T(-3),  infinity, -infinity, nan,     -nan};
}

TYPED_TEST(SampleVectorTyped, LimitedFollowsTheScalarLimitInEveryLane)
{
    using T = TypeParam;
    using Vector = SampleVector<T>;
    const T low = T(-0.7);
    const T high = T(0.7);
    const std::vector<T> values = edgeValues<T>();
    // Moving the start by one each round, with wrap-around, puts each value in each lane beside
    // changing neighbours.
    for (std::size_t start = 0; start < values.size(); ++start) {
        T lanes[Vector::kLanes] = {};
        for (std::size_t k = 0; k < Vector::kLanes; ++k)
            lanes[k] = values[(start + k) % values.size()];
        T limited[Vector::kLanes] = {};
        Vector::limited(Vector::load(lanes), Vector::all(low), Vector::all(high)).store(limited);
        for (std::size_t k = 0; k < Vector::kLanes; ++k) {
            // NaN fails both comparisons and so must come out with its bits unchanged, as must -0
            // and a value equal to a limit.
            T expected = lanes[k];
            if (expected > high)
                expected = high;
            else if (expected < low)
                expected = low;
            EXPECT_TRUE(sameBits(limited[k], expected)) << lanes[k] << " gave " << limited[k];
        }
    }
}

TYPED_TEST(SampleVectorTyped, BelowMaskSetsTheBitOfEachLaneBelowTheLimit)
{
    using T = TypeParam;
    using Vector = SampleVector<T>;
    const std::vector<T> values = edgeValues<T>();
    for (std::size_t start = 0; start < values.size(); ++start) {
        T lanes[Vector::kLanes] = {};
        int expected = 0;
        for (std::size_t k = 0; k < Vector::kLanes; ++k) {
            lanes[k] = values[(start + k) % values.size()];
            // Bit k stands for lane k. The limit itself and NaN are not below it: with four lanes,
            // 0, -0, 0.7 and -0.7 give 1 + 2 + 8 = 11.
            expected |= lanes[k] < T(0.5) ? 1 << k : 0;
        }
        EXPECT_EQ(Vector::belowMask(Vector::load(lanes), Vector::all(T(0.5))), expected) << start;
    }
}

// Replacing one lane, or flushing behind a branch, changes exactly the lanes it names, bit for bit.
TYPED_TEST(SampleVectorTyped, WithLaneAndStoreFeedbackTouchOnlyTheirLanes)
{
    using T = TypeParam;
    using Vector = SampleVector<T>;
    constexpr std::size_t kLanes = Vector::kLanes;
    T start[kLanes];
    // Even lanes are tiny, 1e-20 in lane 0, and odd lanes come out near -3, so small and large
    // values sit side by side.
    for (std::size_t k = 0; k < kLanes; ++k)
        start[k] = T(1e-20) * static_cast<T>(k + 1) - (k % 2 == 0 ? T(0) : T(3)); // small and large lanes
    const Vector v = Vector::load(start);
    for (std::size_t k = 0; k < kLanes; ++k) {
        T lanes[kLanes];
        // -0 as the new value shows that the sign bit is stored too.
        v.withLane(k, -T(0)).store(lanes);
        for (std::size_t j = 0; j < kLanes; ++j)
            EXPECT_TRUE(sameBits(lanes[j], j == k ? -T(0) : start[j])) << k << " " << j;
    }
    // Each lane flushed on its own: +0 below the threshold (no lane here runs away).
    T all[kLanes];
    for (std::size_t j = 0; j < kLanes; ++j)
        all[j] = std::fabs(start[j]) < T(1e-16) ? T(0) : start[j];
    // Runs through every choice of named lanes, from none to all.
    for (int mask = 0; mask < (1 << kLanes); ++mask) {
        T lanes[kLanes];
        // 0.25 occurs in no lane of v, so a call that left newer alone would be noticed.
        Vector newer = Vector::all(T(0.25));
        Vector older = Vector::zero();
        Vector::storeFeedback(v, mask, newer, older);
        newer.store(lanes);
        for (std::size_t j = 0; j < kLanes; ++j) {
            const bool named = ((mask >> j) & 1) != 0;
            // Where no named lane needs it, nothing is flushed; otherwise the flush covers every lane.
            const bool anyNamedSmall = [&] {
                for (std::size_t i = 0; i < kLanes; ++i)
                    if (((mask >> i) & 1) != 0 && std::fabs(start[i]) < T(1e-16))
                        return true;
                return false;
            }();
            // For example, mask 2 names only the large lane 1, so lane 0 keeps its 1e-20. Mask 1
            // names the tiny lane 0, so each tiny lane becomes +0 and the large ones stay as they
            // are.
            EXPECT_TRUE(sameBits(lanes[j], anyNamedSmall ? all[j] : start[j])) << mask << " " << j;
            if (named) {
                // What a caller can rely on whichever branch was taken: a named lane holds its
                // flushed value. An unnamed tiny lane may keep its bits or become 0, depending on
                // the others.
                EXPECT_TRUE(sameBits(lanes[j], all[j])) << mask << " " << j;
            }
        }
    }
}

} // namespace
} // namespace korval
