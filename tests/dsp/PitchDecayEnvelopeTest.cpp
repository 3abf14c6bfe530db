/*
 * Checks an envelope that first sweeps a pitch output from 1 to 0 with the amplitude held at 1,
 * then fades the amplitude to 0 and goes idle. A release during either stage freezes the pitch and
 * ramps the amplitude down from its current level. The levels fall in a straight line and the
 * outputs are their squares. Each precision has its own pitch and rates, but the amplitude output
 * is one shared double, so stepping one precision affects what the other reads.
 */
#include "dsp/PitchDecayEnvelope.h"

#include "EnvelopeTestSupport.h"
#include "dsp/Random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>

namespace korval {
namespace {

template <typename T> class PitchDecayEnvelopeTest : public ::testing::Test {
protected:
    testing::RateScale scale = testing::rateScaleFor(44100.0);
};
TYPED_TEST_SUITE(PitchDecayEnvelopeTest, testing::Precisions);

TYPED_TEST(PitchDecayEnvelopeTest, AmplitudeHoldsAtOneThroughTheSweepThenDecays)
{
    using T = TypeParam;
    PitchDecayEnvelope envelope;
    // The arguments are the pitch time, decay time and release time, followed by the rate scale
    // for each precision.
    envelope.trigger(0.2f, 0.1f, 0.0f, this->scale.single, this->scale.twin);
    EXPECT_EQ(envelope.amplitude<T>(), T(1));
    EXPECT_EQ(envelope.pitch<T>(), T(1));

    int sweepSteps = 0;
    T previousPitch = envelope.pitch<T>();
    // The limit only keeps a sweep that never ends from hanging the test.
    while (envelope.stage() == PitchDecayEnvelope::kSweep && sweepSteps < 1000000) {
        testing::advance<T>(envelope);
        ++sweepSteps;
        ASSERT_EQ(envelope.amplitude<T>(), T(1)) << sweepSteps;
        ASSERT_LT(envelope.pitch<T>(), previousPitch);
        previousPitch = envelope.pitch<T>();
    }
    // The step that ends the sweep leaves the pitch at exactly 0, not at a small remainder, and
    // moves on to the decay.
    EXPECT_EQ(envelope.pitch<T>(), T(0));
    EXPECT_EQ(envelope.stage(), PitchDecayEnvelope::kDecay);

    int decaySteps = 0;
    while (envelope.amplitude<T>() != T(0) && decaySteps < 1000000) {
        testing::advance<T>(envelope);
        ++decaySteps;
        ASSERT_EQ(envelope.pitch<T>(), T(0));
    }
    EXPECT_EQ(envelope.stage(), PitchDecayEnvelope::kIdle);

    // Each stage lasts its own curve time; the jitter lengthens a rate by at most 0.0125 %.
    const auto stepsFor = [](float time) {
        // The level loses one rate per step starting from 1, so a stage lasts 1 / rate steps. At
        // time 0 the rate is 100 / 44100, which gives 441 steps or 10 ms.
        return 1.0 / static_cast<double>(timeToRate(time, 100.0f / 44100.0f));
    };
    // Two steps are allowed for rounding at the ends of the stage, plus the share of its length
    // that jitter can shift.
    EXPECT_NEAR(sweepSteps, stepsFor(0.2f), 2.0 + stepsFor(0.2f) * 0.000125);
    EXPECT_NEAR(decaySteps, stepsFor(0.1f), 2.0 + stepsFor(0.1f) * 0.000125);
}

TYPED_TEST(PitchDecayEnvelopeTest, ReleaseDuringTheSweepFreezesPitchAndRampsDownFromFullAmplitude)
{
    using T = TypeParam;
    PitchDecayEnvelope envelope;
    envelope.trigger(0.5f, 0.5f, 0.0f, this->scale.single, this->scale.twin);
    for (int n = 0; n < 100; ++n)
        testing::advance<T>(envelope);
    const T frozenPitch = envelope.pitch<T>();
    ASSERT_GT(frozenPitch, T(0));
    ASSERT_LT(frozenPitch, T(1));

    // release() must take no random draw, so the random state has to be the same after it.
    const std::uint32_t before = randomState();
    envelope.release();
    EXPECT_EQ(randomState(), before);
    EXPECT_EQ(envelope.stage(), PitchDecayEnvelope::kRelease);
    EXPECT_EQ(envelope.amplitude<T>(), T(1));

    // The release rate is the curve at the release time with the stored scale, without jitter.
    const T releaseRate = timeToRate(T(0), testing::scaleOf<T>(this->scale));
    testing::advance<T>(envelope);
    const T level = T(1) - releaseRate;
    // The level after one step is 1 - 1/441 = 0.99773 and its square 0.99547. The square is formed
    // in T, stored as a double and read back as T.
    EXPECT_EQ(envelope.amplitude<T>(), static_cast<T>(static_cast<double>(level * level)));

    // Starts at 1 because one release step has already been taken above.
    int steps = 1;
    while (envelope.amplitude<T>() != T(0) && steps < 100000) {
        testing::advance<T>(envelope);
        ++steps;
        ASSERT_EQ(envelope.pitch<T>(), frozenPitch);
    }
    EXPECT_NEAR(steps, 441, 1);
    EXPECT_EQ(envelope.stage(), PitchDecayEnvelope::kIdle);
    EXPECT_EQ(envelope.pitch<T>(), frozenPitch);
}

TYPED_TEST(PitchDecayEnvelopeTest, ReleaseDuringTheDecayCutsItShort)
{
    using T = TypeParam;
    PitchDecayEnvelope envelope;
    // Pitch time 0 gives the shortest sweep, about 441 steps, so the decay begins soon.
    envelope.trigger(0.0f, 1.0f, 0.0f, this->scale.single, this->scale.twin);
    while (envelope.stage() == PitchDecayEnvelope::kSweep)
        testing::advance<T>(envelope);
    for (int n = 0; n < 1000; ++n)
        testing::advance<T>(envelope);
    // The release keeps its fixed slope and starts from the level reached so far, so it shortens
    // with that level: from 0.995 it takes 439 steps.
    envelope.release();
    int steps = 0;
    while (envelope.amplitude<T>() != T(0) && steps < 100000) {
        testing::advance<T>(envelope);
        ++steps;
    }
    // From a level just below 1 the 10 ms release takes just under 441 steps.
    EXPECT_GE(steps, 438);
    EXPECT_LE(steps, 441);
}

TYPED_TEST(PitchDecayEnvelopeTest, ReleaseOfAnIdleOrFinishedEnvelopeChangesNothing)
{
    using T = TypeParam;
    // An envelope that was never triggered is idle at amplitude 0, and a release must not start a
    // ramp from there.
    PitchDecayEnvelope envelope;
    envelope.release();
    EXPECT_EQ(envelope.stage(), PitchDecayEnvelope::kIdle);
    EXPECT_EQ(envelope.amplitude<T>(), T(0));

    envelope.trigger(0.0f, 0.0f, 0.0f, this->scale.single, this->scale.twin);
    while (envelope.amplitude<T>() != T(0))
        testing::advance<T>(envelope);
    // The fade has run out by itself, so this release must not leave idle either.
    envelope.release();
    EXPECT_EQ(envelope.stage(), PitchDecayEnvelope::kIdle);
    testing::advance<T>(envelope);
    EXPECT_EQ(envelope.amplitude<T>(), T(0));
    EXPECT_EQ(envelope.pitch<T>(), T(0));
}

// Four draws in the order single pitch, single decay, double pitch, double decay.
TYPED_TEST(PitchDecayEnvelopeTest, RatesTakeTheirJitterDrawsInOrder)
{
    using T = TypeParam;
    const float pitchTime = 0.45f;
    const float decayTime = 0.35f;
    setRandomState(31337u);
    const std::uint32_t before = randomState();
    // Has to be read before the trigger, which uses up these four draws; looking ahead does not
    // advance the sequence.
    const auto factors = testing::upcomingJitter({0.000125, 0.000125, 0.000125, 0.000125});
    PitchDecayEnvelope envelope;
    envelope.trigger(pitchTime, decayTime, 0.0f, this->scale.single, this->scale.twin);
    EXPECT_EQ(testing::drawsSince(before), 4);

    // The single-precision pair comes first, so float uses factors 0 and 1, double 2 and 3.
    const std::size_t first = std::is_same_v<T, float> ? 0 : 2;
    const T scale = testing::scaleOf<T>(this->scale);
    // The curve is evaluated in T, multiplied by the factor in double and rounded back to T. The
    // same order is needed for the exact comparisons below.
    const T pitchRate =
        static_cast<T>(static_cast<double>(timeToRate(static_cast<T>(pitchTime), scale)) * factors[first]);
    const T decayRate = static_cast<T>(static_cast<double>(timeToRate(static_cast<T>(decayTime), scale)) *
                                       factors[first + 1]);

    testing::advance<T>(envelope);
    const T pitchLevel = T(1) - pitchRate;
    EXPECT_EQ(envelope.pitch<T>(), pitchLevel * pitchLevel);
    while (envelope.stage() == PitchDecayEnvelope::kSweep)
        testing::advance<T>(envelope);
    // The sweep leaves the decay level at 1, so the first decay step shows exactly one decay rate.
    testing::advance<T>(envelope);
    const T amplitudeLevel = T(1) - decayRate;
    // Read as double in both precisions to see the stored value itself: a square formed in T and
    // then widened.
    EXPECT_EQ(envelope.amplitude<double>(), static_cast<double>(amplitudeLevel * amplitudeLevel));
}

TYPED_TEST(PitchDecayEnvelopeTest, ResetSilencesAtOnceInEveryStage)
{
    using T = TypeParam;
    // Resets right after the trigger, a few steps into the sweep, and after a long run.
    for (int stepsBeforeReset : {0, 10, 3000}) {
        PitchDecayEnvelope envelope;
        envelope.trigger(0.1f, 0.5f, 0.0f, this->scale.single, this->scale.twin);
        for (int n = 0; n < stepsBeforeReset; ++n)
            testing::advance<T>(envelope);
        envelope.reset();
        EXPECT_EQ(envelope.amplitude<T>(), T(0));
        // Both pitch outputs are checked although only one precision was stepped, because a reset
        // has to clear the two of them.
        EXPECT_EQ(envelope.pitch(), 0.0f);
        EXPECT_EQ(envelope.pitchDouble(), 0.0);
        EXPECT_EQ(envelope.stage(), PitchDecayEnvelope::kIdle);
        testing::advance<T>(envelope);
        EXPECT_EQ(envelope.amplitude<T>(), T(0));
    }
}

// Runs of any length read the same outputs as frame by frame stepping and leave the same envelope, in
// every stage: through the sweep, its end, a release, the decay's end and idle, with the other
// precision stepping in between (its shared amplitude output is what the next run starts from).
TYPED_TEST(PitchDecayEnvelopeTest, RunsMatchFrameByFrameStepping)
{
    using T = TypeParam;
    // The triggers' jitter draws come from a copy of the sequence, so later tests see it unchanged.
    const std::uint32_t before = randomState();
    using Other = std::conditional_t<std::is_same_v<T, float>, double, float>;
    struct Case {
        float pitchTime;
        float decayTime;
        int releaseAt; // run index before which release() is called; -1: never
    };
    // The first case ends both stages after about 882 of the 1590 frames and then stays idle. The
    // releases come after 264 frames and after 1 frame, both inside a sweep that lasts at least
    // 441 steps; the earlier of these two cases releases just before the empty run.
    const Case cases[] = {{0.0f, 0.0f, -1}, {0.05f, 0.02f, -1}, {0.05f, 0.3f, 3}, {0.3f, 0.05f, 1}};
    const int lengths[] = {1, 7, 256, 0, 33, 200, 5, 256, 256, 64, 256, 256};
    for (const Case& c : cases) {
        PitchDecayEnvelope stepped;
        stepped.trigger(c.pitchTime, c.decayTime, 0.01f, this->scale.single, this->scale.twin);
        // Copied after the trigger so that both share the same jittered rates; a second trigger
        // would draw different ones.
        PitchDecayEnvelope run = stepped;
        for (int r = 0; r < 12; ++r) {
            if (r == c.releaseAt) {
                stepped.release();
                run.release();
            }
            if (r == 5) {
                // Both envelopes take the same step in the other precision, which changes the
                // shared amplitude between two runs.
                testing::advance<Other>(stepped);
                testing::advance<Other>(run);
            }
            T amplitude[256];
            T pitch[256];
            // Returns how many frames still sounded, which is fewer than asked for once the
            // amplitude reaches 0.
            const std::int32_t frames = run.outputsRun(amplitude, pitch, lengths[r]);
            std::int32_t expected = 0;
            // Outputs are compared before the envelope advances, so frame 0 of a run shows the
            // state left by the run before it.
            for (; expected < lengths[r] && stepped.amplitude<T>() != T(0); ++expected) {
                // Stops before reading an entry that the run did not write.
                ASSERT_LT(expected, frames);
                ASSERT_EQ(amplitude[expected], stepped.amplitude<T>()) << r << " " << expected;
                ASSERT_EQ(pitch[expected], stepped.pitch<T>()) << r << " " << expected;
                testing::advance<T>(stepped);
            }
            // The loop catches a run that stops too early; this also catches one that goes on too
            // long.
            ASSERT_EQ(frames, expected) << r;
            ASSERT_EQ(run.stage(), stepped.stage());
            ASSERT_EQ(run.amplitudeDouble(), stepped.amplitudeDouble());
            ASSERT_EQ(run.pitch<T>(), stepped.pitch<T>());
        }
    }
    // Takes back the 16 draws of the four triggers.
    setRandomState(before);
}

} // namespace
} // namespace korval
