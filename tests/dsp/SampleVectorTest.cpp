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

template <typename T> class SampleVectorTyped : public ::testing::Test {
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(SampleVectorTyped, Precisions);

template <typename T> bool sameBits(T a, T b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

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
    for (std::size_t start = 0; start < values.size(); ++start) {
        T lanes[Vector::kLanes] = {};
        for (std::size_t k = 0; k < Vector::kLanes; ++k)
            lanes[k] = values[(start + k) % values.size()];
        T limited[Vector::kLanes] = {};
        Vector::limited(Vector::load(lanes), Vector::all(low), Vector::all(high)).store(limited);
        for (std::size_t k = 0; k < Vector::kLanes; ++k) {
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
            expected |= lanes[k] < T(0.5) ? 1 << k : 0;
        }
        EXPECT_EQ(Vector::belowMask(Vector::load(lanes), Vector::all(T(0.5))), expected) << start;
    }
}

} // namespace
} // namespace korval
