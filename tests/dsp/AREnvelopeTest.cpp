/*
 * Drives the envelope one step at a time in single and in double precision and checks its output
 * and stage against values worked out in the test. The typed tests share one pattern: trigger with
 * attack and decay settings plus a rate scale for each precision, advance in the precision under
 * test, then read the output. Attack leads to decay and decay to idle, where the output is zero.
 */
#include "dsp/AREnvelope.h"

#include "EnvelopeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace korval {
namespace {

template <typename T> class AREnvelopeTest : public ::testing::Test {
};
TYPED_TEST_SUITE(AREnvelopeTest, testing::Precisions);

TYPED_TEST(AREnvelopeTest, ZeroAttackOutputsOneOnTheFirstStepThenDecaysInTenMilliseconds)
{
    using T = TypeParam;
    for (double sampleRate : {44100.0, 48000.0, 96000.0}) {
        const auto scale = testing::rateScaleFor(sampleRate);
        AREnvelope envelope;
        envelope.trigger(0.0f, 0.0f, scale.single, scale.twin);
        EXPECT_EQ(envelope.output<T>(), T(1));
        testing::advance<T>(envelope);
        EXPECT_EQ(envelope.output<T>(), T(1));
        EXPECT_EQ(envelope.stage(), AREnvelope::kDecay);
        int steps = 0;
        // The step cap keeps an envelope that never reaches zero from hanging the test; the count
        // check then fails instead. At 44100 Hz about 441 steps are expected, at 96000 Hz about
        // 960.
        while (envelope.output<T>() != T(0) && steps < 100000) {
            testing::advance<T>(envelope);
            ++steps;
        }
        EXPECT_NEAR(steps, 0.01 * sampleRate, 1.0) << sampleRate;
        EXPECT_EQ(envelope.stage(), AREnvelope::kIdle);
    }
}

// A retrigger with attack 0 keeps the attack rate of the previous trigger; the first step adds it and
// clamps, so the output is still exactly 1.
TYPED_TEST(AREnvelopeTest, RetriggerWithZeroAttackRestartsAtFullLevel)
{
    using T = TypeParam;
    const auto scale = testing::rateScaleFor(44100.0);
    AREnvelope envelope;
    envelope.trigger(0.5f, 0.2f, scale.single, scale.twin);
    testing::advance<T>(envelope);
    envelope.trigger(0.0f, 0.2f, scale.single, scale.twin);
    testing::advance<T>(envelope);
    EXPECT_EQ(envelope.output<T>(), T(1));
    testing::advance<T>(envelope);
    // The second step is the first of the decay: the linear level drops by one rate and the output
    // is its square, so a rate of 0.1 would give 0.9 * 0.9 = 0.81.
    const T level = T(1) - timeToRate(T(0.2f), testing::scaleOf<T>(scale));
    EXPECT_EQ(envelope.output<T>(), level * level);
}

TYPED_TEST(AREnvelopeTest, SlowAttackStartsJustAboveZeroRisesConcavelyAndPeaksAfterAbout1Point85Seconds)
{
    using T = TypeParam;
    const auto scale = testing::rateScaleFor(44100.0);
    AREnvelope envelope;
    envelope.trigger(0.5f, 0.0f, scale.single, scale.twin);
    EXPECT_EQ(envelope.output<T>(), T(1e-8));
    EXPECT_EQ(envelope.stage(), AREnvelope::kAttack);

    const T rate = timeToRate(T(0.5f), testing::scaleOf<T>(scale));
    testing::advance<T>(envelope);
    // This equals 1 - (1 - rate)^2, the concave rise: a rate of 0.1 would give 0.19 on the first
    // step, nearly twice the linear value.
    EXPECT_EQ(envelope.output<T>(), T(2) * rate - rate * rate);

    // Starts at 1 because the step checked above already belongs to the attack.
    int steps = 1;
    while (envelope.stage() == AREnvelope::kAttack && steps < 1000000) {
        testing::advance<T>(envelope);
        ++steps;
    }
    EXPECT_EQ(envelope.output<T>(), T(1));
    // Single-precision levels gather rounding over some 80000 steps, so allow 0.5 %.
    EXPECT_NEAR(steps / 44100.0, 1.8517, 1.8517 * 0.005);
    testing::advance<T>(envelope);
    EXPECT_LT(envelope.output<T>(), T(1));
}

TEST(AREnvelope, TriggerDrawsNoJitter)
{
    const auto scale = testing::rateScaleFor(44100.0);
    setRandomState(99u);
    AREnvelope envelope;
    envelope.trigger(0.3f, 0.4f, scale.single, scale.twin);
    EXPECT_EQ(randomState(), 99u);
}

TYPED_TEST(AREnvelopeTest, ResetSilencesBothPrecisionsAtOnce)
{
    using T = TypeParam;
    const auto scale = testing::rateScaleFor(44100.0);
    // After one step, attack 0 is already decaying while 0.5 is still rising, so reset is tried
    // from both stages.
    for (float attack : {0.0f, 0.5f}) {
        AREnvelope envelope;
        envelope.trigger(attack, 0.5f, scale.single, scale.twin);
        testing::advance<T>(envelope);
        envelope.reset();
        EXPECT_EQ(envelope.output(), 0.0f);
        EXPECT_EQ(envelope.outputDouble(), 0.0);
        // A further step must not revive the envelope.
        testing::advance<T>(envelope);
        EXPECT_EQ(envelope.output<T>(), T(0));
        EXPECT_EQ(envelope.stage(), AREnvelope::kIdle);
    }
}

} // namespace
} // namespace korval
