/*
 * Checks in both precisions that trigger() puts the output at 1, that steps then lower a linear
 * level whose square is the output, and that the stage is idle once the ramp has ended. The ramp's
 * speed is the rate from timeToRate() times a random jitter factor, so tests either allow for the
 * jitter in their bounds or replay the draws from the random state. Durations are measured by
 * counting steps with stepsToSilence(), and the last test holds outputRun() against stepping one
 * frame at a time.
 */
#include "dsp/DecayEnvelope.h"

#include "EnvelopeTestSupport.h"
#include "dsp/Random.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <cmath>
#include <type_traits>

namespace korval {
namespace {

template <typename T> class DecayEnvelopeTest : public ::testing::Test {
protected:
    // Steps until the output reads 0 and returns how many steps that took.
    int stepsToSilence(DecayEnvelope& envelope, int limit)
    {
        int steps = 0;
        // The limit ends the loop for an envelope that stays above 0, and the caller then gets the
        // limit itself back; an envelope that is already silent gives 0.
        while (envelope.output<T>() != T(0) && steps < limit) {
            testing::advance<T>(envelope);
            ++steps;
        }
        return steps;
    }
};
TYPED_TEST_SUITE(DecayEnvelopeTest, testing::Precisions);

TYPED_TEST(DecayEnvelopeTest, ShortestTimeLastsOneHundredthOfASecondAtAnySampleRate)
{
    using T = TypeParam;
    for (double sampleRate : {22050.0, 44100.0, 48000.0, 96000.0}) {
        const auto scale = testing::rateScaleFor(sampleRate);
        DecayEnvelope envelope;
        envelope.trigger(0.0f, scale.single, scale.twin);
        EXPECT_EQ(envelope.output<T>(), T(1));
        // At 44100 Hz this is 441 steps. Full jitter gives 441 x 0.99975 = 440.89, so the accepted
        // counts run from 440 - 1 = 439 to 441 + 1 = 442, the extra step on each side leaving room
        // for rounding of the level near 0.
        const double expected = 0.01 * sampleRate;
        // The jitter shortens the ramp by at most 0.025 %.
        const int steps = this->stepsToSilence(envelope, 1000000);
        EXPECT_GE(steps, static_cast<int>(std::floor(expected * (1.0 - 0.00025))) - 1) << sampleRate;
        EXPECT_LE(steps, static_cast<int>(std::ceil(expected)) + 1) << sampleRate;
        EXPECT_EQ(envelope.stage(), DecayEnvelope::kIdle);
    }
}

TYPED_TEST(DecayEnvelopeTest, OutputIsTheSquareOfALinearRamp)
{
    using T = TypeParam;
    const auto scale = testing::rateScaleFor(44100.0);
    DecayEnvelope envelope;
    envelope.trigger(0.0f, scale.single, scale.twin);
    // The loop stops short of the ramp's end at about 441 steps, because past it the squared line
    // would rise again while the envelope stays at 0. Jitter moves the square by at most 2 x line
    // x (1 - line) x 0.00025, about 0.000125 halfway down, well within the tolerance.
    for (int n = 1; n <= 400; ++n) {
        testing::advance<T>(envelope);
        const double line = 1.0 - n / 441.0;
        EXPECT_NEAR(static_cast<double>(envelope.output<T>()), line * line, 2e-3) << n;
    }
}

TYPED_TEST(DecayEnvelopeTest, LongestTimeLastsAboutSixAndTwoThirdSeconds)
{
    const auto scale = testing::rateScaleFor(44100.0);
    DecayEnvelope envelope;
    envelope.trigger(1.0f, scale.single, scale.twin);
    const int steps = this->stepsToSilence(envelope, 1000000);
    // Single-precision levels gather rounding over some 294000 steps, so allow 0.5 %.
    EXPECT_NEAR(steps / 44100.0, 6.6667, 6.6667 * 0.005);
}

// Two draws, single precision first; the single step stores its single-precision square in the shared
// double output.
TYPED_TEST(DecayEnvelopeTest, EachPrecisionGetsItsOwnJitterDrawInOrder)
{
    using T = TypeParam;
    const auto scale = testing::rateScaleFor(44100.0);
    setRandomState(777u);
    const std::uint32_t before = randomState();
    // This has to come before trigger(): it replays both draws and puts the state back, so
    // trigger() consumes the very same ones.
    const auto factors = testing::upcomingJitter({0.00025, 0.00025});
    // With equal factors, a swapped draw order would go unnoticed.
    ASSERT_NE(factors[0], factors[1]);
    DecayEnvelope envelope;
    envelope.trigger(0.3f, scale.single, scale.twin);
    EXPECT_EQ(testing::drawsSince(before), 2);

    const std::size_t draw = std::is_same_v<T, float> ? 0 : 1;
    // The rate is formed in T, multiplied in double and rounded to T once. The exact comparison
    // below depends on that order of rounding.
    const T rate =
        static_cast<T>(static_cast<double>(timeToRate(T(0.3f), testing::scaleOf<T>(scale))) * factors[draw]);
    testing::advance<T>(envelope);
    const T level = T(1) - rate;
    EXPECT_EQ(envelope.output<double>(), static_cast<double>(level * level));
}

TYPED_TEST(DecayEnvelopeTest, ResetSilencesAtOnceAndIdleStepsChangeNothing)
{
    using T = TypeParam;
    const auto scale = testing::rateScaleFor(44100.0);
    DecayEnvelope envelope;
    testing::advance<T>(envelope);
    EXPECT_EQ(envelope.output<T>(), T(0));

    envelope.trigger(0.5f, scale.single, scale.twin);
    for (int n = 0; n < 100; ++n)
        testing::advance<T>(envelope);
    // Guards the reset check: had the ramp already ended, reset() would have nothing to silence.
    ASSERT_GT(envelope.output<T>(), T(0));
    envelope.reset();
    EXPECT_EQ(envelope.output<T>(), T(0));
    EXPECT_EQ(envelope.stage(), DecayEnvelope::kIdle);
    testing::advance<T>(envelope);
    EXPECT_EQ(envelope.output<T>(), T(0));

    envelope.trigger(0.5f, scale.single, scale.twin);
    EXPECT_EQ(envelope.output<T>(), T(1));
}

TYPED_TEST(DecayEnvelopeTest, RetriggerWhileRunningRestartsFromFullLevel)
{
    using T = TypeParam;
    const auto scale = testing::rateScaleFor(44100.0);
    DecayEnvelope envelope;
    envelope.trigger(0.0f, scale.single, scale.twin);
    for (int n = 0; n < 300; ++n)
        testing::advance<T>(envelope);
    // About 300 of 441 steps are gone, so continuing the old ramp would leave only some 141. A
    // count of at least 440 shows that the level went back to 1.
    envelope.trigger(0.0f, scale.single, scale.twin);
    EXPECT_EQ(envelope.output<T>(), T(1));
    EXPECT_GE(this->stepsToSilence(envelope, 1000), 440);
}

// Runs of any length read the same outputs as frame by frame stepping and leave the same envelope,
// through the end of the ramp and idle, with the other precision stepping in between.
TYPED_TEST(DecayEnvelopeTest, RunsMatchFrameByFrameStepping)
{
    using T = TypeParam;
    // The triggers' jitter draws come from a copy of the sequence, so later tests see it unchanged.
    const std::uint32_t before = randomState();
    using Other = std::conditional_t<std::is_same_v<T, float>, double, float>;
    const testing::RateScale scale = testing::rateScaleFor(44100.0);
    // At time 0 the ramp of about 441 steps ends inside the sixth run, which starts after 360
    // frames, and the last two runs are idle throughout. The run of length 0 must change nothing.
    const int lengths[] = {1, 0, 100, 256, 3, 256, 256, 40};
    for (const float time : {0.0f, 0.03f, 0.1f}) {
        DecayEnvelope stepped;
        stepped.trigger(time, scale.single, scale.twin);
        // Copied after the trigger so that both envelopes share the same jittered rates; a second
        // trigger would draw new factors.
        DecayEnvelope run = stepped;
        for (int r = 0; r < 8; ++r) {
            if (r == 3) {
                testing::advance<Other>(stepped);
                testing::advance<Other>(run);
            }
            T out[256];
            run.outputRun(out, lengths[r]);
            for (int i = 0; i < lengths[r]; ++i) {
                // Compared before the step, since a run's first value is the output as it stands
                // and not the one after a step.
                ASSERT_EQ(out[i], stepped.output<T>()) << time << " " << r << " " << i;
                testing::advance<T>(stepped);
            }
            ASSERT_EQ(run.stage(), stepped.stage());
            ASSERT_EQ(run.outputDouble(), stepped.outputDouble());
        }
    }
    setRandomState(before);
}

} // namespace
} // namespace korval
