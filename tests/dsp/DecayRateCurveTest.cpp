/*
 * Checks how a time setting becomes the amount a ramp loses per step, and how jitter alters that
 * rate. Rates are turned back into seconds to show that the sample rate cancels out, and
 * jitterRate() is compared with a draw previewed from the same random state.
 */
#include "dsp/DecayRateCurve.h"

#include "EnvelopeTestSupport.h"

#include <gtest/gtest.h>

namespace korval {
namespace {

template <typename T> class DecayRateCurveTest : public ::testing::Test {
};
TYPED_TEST_SUITE(DecayRateCurveTest, testing::Precisions);

// A ramp from 1 to 0 lasts 1 / (100 * curve) seconds whatever the sample rate.
TYPED_TEST(DecayRateCurveTest, RampLengthInSecondsIsTheSameAtEverySampleRate)
{
    using T = TypeParam;
    struct Case {
        T time;
        double seconds;
    };
    // The middle case works out as 0.9985 / 256 + 0.0015 = 0.0054004, so 1 / 0.54004 = about 1.852
    // s.
    const Case cases[] = {
        {T(0), 0.01}, {T(0.5), 1.0 / (100.0 * (0.9985 / 256.0 + 0.0015))}, {T(1), 6.6666667}};
    for (double sampleRate : {22050.0, 44100.0, 48000.0, 96000.0}) {
        const T scale = testing::scaleOf<T>(testing::rateScaleFor(sampleRate));
        for (const Case& c : cases) {
            // The reciprocal of the rate is a step count: for time 0 at 44100 Hz the rate is 100 /
            // 44100, giving 441 steps or 0.01 s.
            const double seconds = 1.0 / static_cast<double>(timeToRate(c.time, scale)) / sampleRate;
            EXPECT_NEAR(seconds, c.seconds, c.seconds * 1e-6) << "t " << c.time << " at " << sampleRate;
        }
    }
}

TYPED_TEST(DecayRateCurveTest, TimesOutsideTheUnitRangeStillGivePositiveRates)
{
    using T = TypeParam;
    const T scale = testing::scaleOf<T>(testing::rateScaleFor(44100.0));
    // A rate of 0 or less would keep a falling ramp from ever reaching 0.
    for (T time : {T(-1), T(1.5), T(3)})
        EXPECT_GT(timeToRate(time, scale), T(0)) << time;
}

// The jitter factor is one double draw; the product is rounded once into the rate's precision.
TYPED_TEST(DecayRateCurveTest, JitteredRateIsTheRateTimesOneDrawRoundedOnce)
{
    using T = TypeParam;
    setRandomState(12345u);
    for (int draw = 0; draw < 50; ++draw) {
        const T rate = T(0.0022675737) * static_cast<T>(draw + 1);
        // Previewed before jitterRate() consumes the draw, so each pass of the loop sees a fresh
        // factor.
        const double factor = testing::upcomingJitter({0.001})[0];
        const T jittered = jitterRate(rate, 0.001);
        EXPECT_EQ(jittered, static_cast<T>(static_cast<double>(rate) * factor));
        EXPECT_GE(jittered, rate);
        // The bound is rounded to T just as the rate is, so rounding alone cannot push a factor of
        // at most 1.001 past it.
        EXPECT_LE(jittered, static_cast<T>(static_cast<double>(rate) * 1.001));
    }
}

} // namespace
} // namespace korval
