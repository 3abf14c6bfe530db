/*
 * Checks an envelope that falls from 1 to 0 by a fixed amount per step and then goes idle. A
 * trigger turns the time into one rate per precision, each multiplied by its own random jitter
 * factor, while both precisions step one shared value held as a double. Tests that predict a rate
 * seed the random state and read the coming factors before they trigger, because the trigger uses
 * up those draws.
 */
#include "dsp/LinearDecay.h"

#include "EnvelopeTestSupport.h"

#include <gtest/gtest.h>

namespace korval {
namespace {

template <typename T> class LinearDecayTest : public ::testing::Test {
};
TYPED_TEST_SUITE(LinearDecayTest, testing::Precisions);

TYPED_TEST(LinearDecayTest, ShortestTimeAt48kHzReachesExactlyZeroAfterAbout480Steps)
{
    using T = TypeParam;
    const auto scale = testing::rateScaleFor(48000.0);
    LinearDecay decay;
    decay.trigger(0.0f, scale.single, scale.twin);
    EXPECT_EQ(decay.value<T>(), T(1));
    int steps = 0;
    T previous = decay.value<T>();
    // The limit of 10000 keeps an envelope that never reaches 0 from hanging the test.
    while (decay.value<T>() != T(0) && steps < 10000) {
        testing::advance<T>(decay);
        ++steps;
        ASSERT_LT(decay.value<T>(), previous);
        // Linear: every step takes off the same amount, about 1/480.
        if (decay.value<T>() != T(0)) {
            // The step that lands on 0 is left out, since it takes off only what remained.
            EXPECT_NEAR(static_cast<double>(previous - decay.value<T>()), 1.0 / 480.0, 1e-6);
        }
        previous = decay.value<T>();
    }
    // Time 0 means 10 ms, 480 steps at 48000 Hz; jitter and rounding may move the end by a step.
    EXPECT_GE(steps, 479);
    EXPECT_LE(steps, 481);
    EXPECT_EQ(decay.stage(), LinearDecay::kIdle);
    for (int n = 0; n < 10; ++n) {
        testing::advance<T>(decay);
        EXPECT_EQ(decay.value<T>(), T(0));
    }
}

// The single path works on the shared double value read back as single precision, so after any single
// step the shared value holds exactly a single-precision number: single(value) - single rate.
TEST(LinearDecay, SingleStepSubtractsInSinglePrecisionFromTheSharedValue)
{
    const auto scale = testing::rateScaleFor(44100.0);
    setRandomState(4242u);
    // Looks ahead without advancing the sequence, so the trigger below draws these same two
    // factors.
    const auto factors = testing::upcomingJitter({0.00025, 0.00025});
    LinearDecay decay;
    decay.trigger(0.2f, scale.single, scale.twin);
    // The curve is worked out in single precision, the jitter applied in double and the product
    // rounded back to single. Any other order could change the last bit.
    const float rate = static_cast<float>(static_cast<double>(timeToRate(0.2f, scale.single)) * factors[0]);
    float expected = 1.0f;
    for (int n = 0; n < 200; ++n) {
        decay.process();
        // Kept as a float so that each subtraction rounds as the envelope's does.
        expected = expected - rate;
        ASSERT_EQ(decay.valueDouble(), static_cast<double>(expected)) << n;
    }
}

TEST(LinearDecay, DoubleStepUsesTheSecondDraw)
{
    const auto scale = testing::rateScaleFor(44100.0);
    setRandomState(4242u);
    const std::uint32_t before = randomState();
    const auto factors = testing::upcomingJitter({0.00025, 0.00025});
    LinearDecay decay;
    decay.trigger(0.2f, scale.single, scale.twin);
    EXPECT_EQ(testing::drawsSince(before), 2);
    decay.processDouble();
    // The time is 0.2f widened to double, as passed to trigger(); a plain 0.2 is a different
    // number.
    EXPECT_EQ(decay.valueDouble(), 1.0 - timeToRate(static_cast<double>(0.2f), scale.twin) * factors[1]);
}

TYPED_TEST(LinearDecayTest, ResetSilencesAtOnce)
{
    using T = TypeParam;
    const auto scale = testing::rateScaleFor(44100.0);
    LinearDecay decay;
    decay.trigger(0.5f, scale.single, scale.twin);
    testing::advance<T>(decay);
    decay.reset();
    EXPECT_EQ(decay.value<T>(), T(0));
    // A step after the reset must not bring the old fade back.
    testing::advance<T>(decay);
    EXPECT_EQ(decay.value<T>(), T(0));
    EXPECT_EQ(decay.stage(), LinearDecay::kIdle);
}

} // namespace
} // namespace korval
