// flushSubnormals: subnormal samples become the 0 of their sign; every other value keeps its bits, at
// every position of a block (the vector body and the scalar tail).
#include "host/SubnormalFlush.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace korval {
namespace {

template <typename T> std::vector<T> edgeValues()
{
    using Limits = std::numeric_limits<T>;
    return {T(0),
            -T(0),
            Limits::denorm_min(),
            -Limits::denorm_min(),
            Limits::min() / T(2),
            -Limits::min() / T(3),
            std::nextafter(Limits::min(), T(0)),
            -std::nextafter(Limits::min(), T(0)),
            Limits::min(),
            -Limits::min(),
            std::nextafter(Limits::min(), T(1)),
            T(0.25),
            T(-1.5),
            Limits::max(),
            Limits::infinity(),
            -Limits::infinity(),
            Limits::quiet_NaN(),
            -Limits::quiet_NaN()};
}

// What the flush must give for one sample: the sample times 0 below the smallest normal magnitude,
// the sample itself otherwise.
template <typename T> T flushedValue(T x)
{
    return std::fabs(x) < std::numeric_limits<T>::min() ? x * T(0) : x;
}

template <typename T> void expectSameBits(const std::vector<T>& actual, const std::vector<T>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_EQ(std::memcmp(&actual[i], &expected[i], sizeof(T)), 0) << "sample " << i << ": " << actual[i];
}

template <typename T> void checkEveryValueAtEveryPositionAndLength()
{
    const std::vector<T> values = edgeValues<T>();
    // Every value at every position of blocks of 0..11 samples, the rest filled with the other values
    // in turn; one sample past the block must stay untouched.
    for (std::size_t frames = 0; frames <= 11; ++frames) {
        for (std::size_t shift = 0; shift < values.size(); ++shift) {
            std::vector<T> block(frames + 1);
            for (std::size_t i = 0; i < block.size(); ++i)
                block[i] = values[(i + shift) % values.size()];
            block[frames] = std::numeric_limits<T>::denorm_min();
            std::vector<T> expected = block;
            for (std::size_t i = 0; i < frames; ++i)
                expected[i] = flushedValue(block[i]);
            flushSubnormals(block.data(), static_cast<std::int32_t>(frames));
            expectSameBits(block, expected);
        }
    }
}

TEST(SubnormalFlush, ClearsSubnormalsToSignedZeroAndKeepsEveryOtherValue)
{
    checkEveryValueAtEveryPositionAndLength<float>();
    checkEveryValueAtEveryPositionAndLength<double>();
}

TEST(SubnormalFlush, WritesNothingForANegativeCount)
{
    float single[2] = {1e-40f, -1e-40f};
    double twice[2] = {1e-310, -1e-310};
    flushSubnormals(single, -3);
    flushSubnormals(twice, -3);
    EXPECT_EQ(single[0], 1e-40f);
    EXPECT_EQ(twice[1], -1e-310);
}

} // namespace
} // namespace korval
