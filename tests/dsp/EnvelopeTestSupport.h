// Helpers shared by the envelope tests: the rate scale of a sample rate, a precision-generic step and a
// replay of the jitter draws a trigger is expected to make.
#pragma once

#include "dsp/Random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>
#include <vector>

namespace korval::testing {

using Precisions = ::testing::Types<float, double>;

// The rate scale 100 / sampleRate in both precisions, as the engine keeps it.
struct RateScale {
    float single = 0.0f;
    double twin = 0.0;
};

inline RateScale rateScaleFor(double sampleRate)
{
    return {static_cast<float>(100.0 / sampleRate), 100.0 / sampleRate};
}

template <typename T> T scaleOf(const RateScale& scale)
{
    if constexpr (std::is_same_v<T, float>)
        return scale.single;
    else
        return scale.twin;
}

// Calls the public step of precision T: process() for float, processDouble() for double.
template <typename T, typename Block> void advance(Block& block)
{
    if constexpr (std::is_same_v<T, float>)
        block.process();
    else
        block.processDouble();
}

// The jitter factors that the next draws from the thread's random state will give, without consuming
// them; ks lists the k of each draw in order.
inline std::vector<double> upcomingJitter(const std::vector<double>& ks)
{
    const std::uint32_t saved = randomState();
    std::vector<double> factors;
    for (double k : ks)
        factors.push_back(jitterFactor(k));
    setRandomState(saved);
    return factors;
}

// Number of draws made since the state was `before`, searching up to `limit` draws.
inline int drawsSince(std::uint32_t before, int limit = 64)
{
    const std::uint32_t now = randomState();
    setRandomState(before);
    int draws = 0;
    while (randomState() != now && draws <= limit) {
        nextRandom();
        ++draws;
    }
    setRandomState(now);
    return draws;
}

} // namespace korval::testing
