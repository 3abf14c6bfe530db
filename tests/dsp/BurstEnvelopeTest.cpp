/*
 * Steps the two clap envelopes sample by sample, in both precisions, and checks their stage
 * number, main output and tail output. A trigger starts at stage 0 and runs through the bursts,
 * and the main output jumps back to 1 as each burst ends. The main decay then falls to 0, and only
 * after that does the tail fall from 1 to 0. Each trigger also draws random jitter from a shared
 * generator state, so the test that predicts a rate exactly sets that state first, while the
 * length checks leave room for the jitter.
 */
#include "dsp/FourBurstEnvelope.h"
#include "dsp/ThreeBurstEnvelope.h"

#include "EnvelopeTestSupport.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace korval {
namespace {

// The two clap envelopes in both precisions.
template <typename Envelope, typename Sample> struct Case {
    using EnvelopeType = Envelope;
    using T = Sample;
};
using Cases = ::testing::Types<Case<FourBurstEnvelope, float>, Case<FourBurstEnvelope, double>,
                               Case<ThreeBurstEnvelope, float>, Case<ThreeBurstEnvelope, double>>;

// Gives each test the envelope type and the precision of its case. The two patterns differ in
// burst count, and kFour selects the matching expected figures.
template <typename C> class BurstEnvelopeTest : public ::testing::Test {
protected:
    using Envelope = typename C::EnvelopeType;
    using T = typename C::T;
    static constexpr std::size_t kBursts = Envelope::kBursts;
    static constexpr bool kFour = kBursts == 4;

    // Rate scales for 44.1 kHz. A trigger takes both members, since it sets up both precisions at
    // once.
    testing::RateScale scale = testing::rateScaleFor(44100.0);

    // Steps through the bursts and returns each burst's length in steps.
    std::vector<int> burstLengths(Envelope& envelope)
    {
        std::vector<int> lengths;
        int steps = 0;
        // Burst stages are numbered below kDecay, so an idle envelope gives an empty list. The
        // step limit ends the loop if a stage never advances, and the unfinished burst is then
        // left out of the list.
        while (envelope.stage() < Envelope::kDecay && steps < 100000) {
            const std::int32_t stage = envelope.stage();
            envelope.template step<T>();
            ++steps;
            // The step that changes the stage counts towards the burst it ends, so the lengths add
            // up to the number of steps taken.
            if (envelope.stage() != stage) {
                lengths.push_back(steps);
                steps = 0;
            }
        }
        return lengths;
    }
};
TYPED_TEST_SUITE(BurstEnvelopeTest, Cases);

// Burst lengths in milliseconds at spacing 0, 0.5 and 1; in seconds they do not depend on the rate.
TYPED_TEST(BurstEnvelopeTest, BurstLengthsFollowTheSpacing)
{
    using T = typename TestFixture::T;
    const std::vector<std::pair<float, std::vector<double>>> fourBurst = {
        {0.0f, {1.90, 2.13, 1.31, 0.64}},
        {0.5f, {10.93, 12.26, 7.54, 3.71}},
        {1.0f, {22.19, 24.90, 15.32, 7.52}}};
    const std::vector<std::pair<float, std::vector<double>>> threeBurst = {
        {0.0f, {1.68, 2.04, 1.81}}, {0.5f, {9.64, 11.71, 10.38}}, {1.0f, {19.58, 23.77, 21.08}}};
    for (double sampleRate : {44100.0, 96000.0}) {
        // A local scale for the rate under test, used in place of the fixture's 44.1 kHz one.
        const auto scale = testing::rateScaleFor(sampleRate);
        for (const auto& [spacing, milliseconds] : this->kFour ? fourBurst : threeBurst) {
            typename TestFixture::Envelope envelope;
            envelope.trigger(spacing, 0.0f, 0.0f, scale.single, scale.twin);
            const std::vector<int> lengths = this->burstLengths(envelope);
            // Has to stop the test on a mismatch, because the loop below indexes both lists by
            // burst.
            ASSERT_EQ(lengths.size(), milliseconds.size());
            for (std::size_t burst = 0; burst < lengths.size(); ++burst) {
                // For example, 1.90 ms at 44.1 kHz is 83.8 steps, and the allowance is 1 + 0.26 +
                // 0.08, about 1.35 steps. The whole step covers the rounding up to the step that
                // ends the burst.
                const double expected = milliseconds[burst] * sampleRate / 1000.0;
                // The table is rounded to 0.01 ms; the jitter shortens a burst by at most 0.1 %.
                EXPECT_NEAR(lengths[burst], expected, 1.0 + 0.006 * sampleRate / 1000.0 + expected * 0.001)
                    << "burst " << burst + 1 << " spacing " << spacing << " at " << sampleRate;
            }
            // The last burst hands over to the main decay, which starts again from full level.
            EXPECT_EQ(envelope.stage(), TestFixture::Envelope::kDecay);
            EXPECT_EQ(envelope.template mainOutput<T>(), T(1));
        }
    }
}

// During each burst the main output stays above the square of the burst's threshold.
TYPED_TEST(BurstEnvelopeTest, MainOutputNeverFallsBelowTheSquaredThresholdDuringABurst)
{
    using T = typename TestFixture::T;
    // The squares of the thresholds 0.01, 0.01, 1/3 and 2/3 of the four-burst pattern. The
    // three-burst pattern uses 0.01 for each burst, hence the plain 0.0001 below.
    const double fourFloor[] = {0.0001, 0.0001, (1.0 / 3.0) * (1.0 / 3.0), (2.0 / 3.0) * (2.0 / 3.0)};
    typename TestFixture::Envelope envelope;
    envelope.trigger(0.3f, 0.2f, 0.2f, this->scale.single, this->scale.twin);
    double lowest[4] = {1.0, 1.0, 1.0, 1.0};
    while (envelope.stage() < TestFixture::Envelope::kDecay) {
        // Read before stepping, so that a step that ends the burst can be told from one that stays
        // in it.
        const auto burst = static_cast<std::size_t>(envelope.stage());
        envelope.template step<T>();
        // The step that crosses the threshold already shows the restarted level of 1, so it is
        // checked separately and kept out of the minimum.
        if (static_cast<std::size_t>(envelope.stage()) == burst)
            lowest[burst] = std::min(lowest[burst], static_cast<double>(envelope.template mainOutput<T>()));
        else
            EXPECT_EQ(envelope.template mainOutput<T>(), T(1));
    }
    for (std::size_t burst = 0; burst < TestFixture::kBursts; ++burst) {
        const double floor = TestFixture::kFour ? fourFloor[burst] : 0.0001;
        // The lower bound shows that the burst ends before passing its threshold, and the upper
        // bound that it comes close to it. For the fourth burst the minimum must lie between about
        // 0.444 and 0.534.
        EXPECT_GT(lowest[burst], floor * (1.0 - 1e-6)) << burst;
        EXPECT_LT(lowest[burst], floor * 1.2 + 0.001) << burst;
    }
}

// The tail output is exactly 1 up to and including the step on which the main decay reaches 0, falls
// from the next step on, and after the tail both outputs stay 0.
TYPED_TEST(BurstEnvelopeTest, TailHoldsAtExactlyOneUntilTheMainDecayEnds)
{
    using T = typename TestFixture::T;
    using Envelope = typename TestFixture::Envelope;
    Envelope envelope;
    envelope.trigger(0.5f, 0.1f, 0.1f, this->scale.single, this->scale.twin);
    int steps = 0;
    while (envelope.stage() != Envelope::kTail && steps < 1000000) {
        // Checked before each step, which covers the state right after the trigger as well as
        // every step up to the start of the tail.
        ASSERT_EQ(envelope.template tailOutput<T>(), T(1)) << steps;
        envelope.template step<T>();
        ++steps;
    }
    // The loop ended on the step that brought the main decay to 0; the tail has been entered but
    // has not yet moved.
    EXPECT_EQ(envelope.template tailOutput<T>(), T(1));
    EXPECT_EQ(envelope.template mainOutput<T>(), T(0));
    envelope.template step<T>();
    EXPECT_LT(envelope.template tailOutput<T>(), T(1));

    // Starts at 1 because the step just above was already the first of the tail.
    int tailSteps = 1;
    while (envelope.template tailOutput<T>() != T(0) && tailSteps < 1000000) {
        envelope.template step<T>();
        ++tailSteps;
        ASSERT_EQ(envelope.template mainOutput<T>(), T(0));
    }
    // A straight fall from 1 to 0 takes 1 / rate steps. The single-precision rate serves for both
    // precisions, since the allowance of 2 steps absorbs the jitter and rounding differences.
    const double expected = 1.0 / static_cast<double>(timeToRate(0.1f, this->scale.single));
    EXPECT_NEAR(tailSteps, expected, 2.0);
    EXPECT_EQ(envelope.stage(), Envelope::kFinishedState);
    for (int n = 0; n < 100; ++n) {
        envelope.template step<T>();
        EXPECT_EQ(envelope.template mainOutput<T>(), T(0));
        EXPECT_EQ(envelope.template tailOutput<T>(), T(0));
    }
}

// Every rate has its own draw: the single-precision burst rates, decay and tail, then the double ones.
TYPED_TEST(BurstEnvelopeTest, SingleAndDoubleRatesTakeSeparateDrawsInOrder)
{
    using T = typename TestFixture::T;
    constexpr std::size_t kBursts = TestFixture::kBursts;
    // The jitter depth of each draw, in the order the trigger makes them: 0.001 for each burst,
    // then 0.00025 for the decay and the tail. The list is then repeated for double, which makes
    // 12 draws for four bursts and 10 for three.
    std::vector<double> ks(kBursts, 0.001);
    ks.push_back(0.00025);
    ks.push_back(0.00025);
    const std::vector<double> perPrecision = ks;
    ks.insert(ks.end(), perPrecision.begin(), perPrecision.end());

    const float spacing = 0.25f;
    setRandomState(2024u);
    // Saved so that the draws made by the trigger can be counted afterwards. The expected factors
    // are also worked out before the trigger, from the same state it will start from.
    const std::uint32_t before = randomState();
    const auto factors = testing::upcomingJitter(ks);
    typename TestFixture::Envelope envelope;
    envelope.trigger(spacing, 0.3f, 0.3f, this->scale.single, this->scale.twin);
    EXPECT_EQ(testing::drawsSince(before), static_cast<int>(2 * (kBursts + 2)));

    // Position of the first burst's factor: 0 for float, and for double just past the whole float
    // group, at 6 or 5.
    const std::size_t first = std::is_same_v<T, float> ? 0 : kBursts + 2;
    const T scale = testing::scaleOf<T>(this->scale);
    // The curve argument 0.4 + 0.3 * spacing is formed in the precision of the copy.
    const T base = timeToRate(T(0.4) + T(0.3) * static_cast<T>(spacing), scale);
    const double multiplier = TestFixture::kFour ? 285.0 : 323.0;
    // The product is formed in double and rounded to T once. The exact comparison below depends on
    // this order of operations.
    const T rate = static_cast<T>(static_cast<double>(base) * factors[first] * multiplier);
    envelope.template step<T>();
    // One step lowers the level from 1 by the rate, and the main output is the square of that
    // level.
    const T level = T(1) - rate;
    EXPECT_EQ(envelope.template mainOutput<T>(), level * level);
}

TYPED_TEST(BurstEnvelopeTest, ResetDuringABurstZeroesBothOutputsAtOnce)
{
    using T = typename TestFixture::T;
    using Envelope = typename TestFixture::Envelope;
    Envelope envelope;
    EXPECT_EQ(envelope.stage(), Envelope::kResetState);
    envelope.trigger(0.5f, 0.2f, 0.2f, this->scale.single, this->scale.twin);
    // At spacing 0.5 the first burst lasts more than 400 steps, so after 30 the envelope is still
    // inside it.
    for (int n = 0; n < 30; ++n)
        envelope.template step<T>();
    envelope.reset();
    EXPECT_EQ(envelope.stage(), Envelope::kResetState);
    // Reset must silence both precisions, although only one of them was stepped.
    EXPECT_EQ(envelope.mainOutput(), 0.0f);
    EXPECT_EQ(envelope.tailOutput(), 0.0f);
    EXPECT_EQ(envelope.mainOutputDouble(), 0.0);
    EXPECT_EQ(envelope.tailOutputDouble(), 0.0);
    // A further step must not bring a stopped envelope back to life.
    testing::advance<T>(envelope);
    EXPECT_EQ(envelope.template mainOutput<T>(), T(0));
    EXPECT_EQ(envelope.template tailOutput<T>(), T(0));
}

TYPED_TEST(BurstEnvelopeTest, RetriggerRestartsThePatternFromTheFirstBurst)
{
    using T = typename TestFixture::T;
    using Envelope = typename TestFixture::Envelope;
    Envelope envelope;
    envelope.trigger(0.0f, 0.0f, 0.0f, this->scale.single, this->scale.twin);
    while (envelope.stage() != Envelope::kTail)
        envelope.template step<T>();
    // One step into the tail takes its output below 1, so the check after the second trigger shows
    // a real restart and not a value that had never moved.
    envelope.template step<T>();
    envelope.trigger(0.0f, 0.0f, 0.0f, this->scale.single, this->scale.twin);
    EXPECT_EQ(envelope.stage(), 0);
    EXPECT_EQ(envelope.template mainOutput<T>(), T(1));
    EXPECT_EQ(envelope.template tailOutput<T>(), T(1));
    // Running the bursts again shows that the whole pattern repeats, not just its first stage.
    EXPECT_EQ(this->burstLengths(envelope).size(), TestFixture::kBursts);
}

// An empty fixture for checks whose figures hold only for the four-burst pattern.
template <typename T> class FourBurstEnvelopeTest : public ::testing::Test {
};
TYPED_TEST_SUITE(FourBurstEnvelopeTest, testing::Precisions);

// At 44.1 kHz with spacing 0 the first burst ends on step 84, whatever the jitter draw.
TYPED_TEST(FourBurstEnvelopeTest, FirstBurstAtSpacingZeroLasts84StepsForAnyJitter)
{
    using T = TypeParam;
    const auto scale = testing::rateScaleFor(44100.0);
    for (std::uint32_t seed : {1u, 2u, 77u, 1000u, 65535u, 123456789u}) {
        setRandomState(seed);
        FourBurstEnvelope envelope;
        envelope.trigger(0.0f, 0.5f, 0.5f, scale.single, scale.twin);
        // 1.90 ms at 44.1 kHz is about 83.8 steps, so steps 1 to 83 must stay in the first burst
        // and step 84 must end it. The seeds vary the jitter, which is too small to move that
        // step.
        for (int n = 1; n < 84; ++n) {
            testing::advance<T>(envelope);
            ASSERT_EQ(envelope.stage(), 0) << "step " << n << " seed " << seed;
            ASSERT_LT(envelope.mainOutput<T>(), T(1));
        }
        testing::advance<T>(envelope);
        EXPECT_EQ(envelope.stage(), 1) << seed;
        EXPECT_EQ(envelope.mainOutput<T>(), T(1));
    }
}

// In the four-burst envelope a new object and a finished one share state 6. In the three-burst one
// they differ, 5 and 6, so code that asks whether an envelope is idle cannot compare with a single
// number for both types.
TEST(BurstEnvelope, IdleStatesMatchEachPattern)
{
    EXPECT_EQ(FourBurstEnvelope().stage(), 6);
    EXPECT_EQ(FourBurstEnvelope::kFinishedState, 6);
    EXPECT_EQ(ThreeBurstEnvelope().stage(), 5);
    EXPECT_EQ(ThreeBurstEnvelope::kFinishedState, 6);
}

} // namespace
} // namespace korval
