/*
 * Checks a one-shot player that reads 8-bit samples at a variable rate while its level fades in a
 * straight line to 0. A fixture loads a recording, sets the host rate and binds the player; a test
 * then triggers it and steps it. Each step moves the position, derives the level from it and
 * returns the scaled byte. The float and double paths keep separate lanes of state, so most tests
 * run once for each type. Silence is a resting state with level 0, which a trigger ends if a
 * recording is bound.
 */
#include "dsp/SamplePlayer.h"

#include "PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

#include <cstdint>
#include <vector>

namespace korval {
namespace {

using testing::levelOf;
using testing::positionOf;
using testing::step;

// A recording of the crash's length whose bytes differ from sample to sample, so an output tells which
// byte was read.
class SamplePlayerFixture {
public:
    explicit SamplePlayerFixture(float hostRate, std::size_t size = 32420) : bytes(size)
    {
        // 37 is odd, so the pattern passes through all 256 byte values before it repeats.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>((i * 37 + 11) % 256);
        // 128 is the zero line of the unsigned bytes, so a read of sample 0 gives an output of 0.
        bytes[0] = 128;
        // The sample refers to the vector's own memory, so bytes must not be resized after this.
        // Loading comes before the rate, which an empty sample would ignore.
        sample.load(bytes.data(), bytes.size(), 32000.0f);
        sample.setSampleRate(hostRate);
        player.bind(&sample);
    }

    // Steps until the player falls silent; returns how many steps sounded (level above 0).
    template <typename T> long soundingSteps(T rate = T(1))
    {
        // The step that brings the level to 0 is not counted. The loop has no limit of its own, so
        // the rate must be one that makes the fade end.
        long count = 0;
        while (true) {
            step(player, rate);
            if (levelOf<T>(player) == T(0))
                return count;
            ++count;
        }
    }

    std::vector<std::uint8_t> bytes;
    SampleData sample;
    SamplePlayer player;
};

// Holds nothing; it only carries the precision, which picks the lane and the process call in the
// helpers.
template <typename T> class SamplePlayerTyped : public ::testing::Test {
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(SamplePlayerTyped, Precisions);

TYPED_TEST(SamplePlayerTyped, AtSourceRatePositionsAreIntegersAndReadsRoundToEven)
{
    using T = TypeParam;
    SamplePlayerFixture fixture(32000.0f);
    fixture.player.trigger(1.0f);
    // The reads fit the position after the step, less a half, rounded to the nearest even integer:
    // 0.5 gives 0, 1.5 gives 2, 2.5 gives 2 and 3.5 gives 4.
    const std::int32_t expectedIndex[] = {0, 2, 2, 4, 4, 6, 6, 8};
    for (int n = 0; n < 8; ++n) {
        const T output = step(fixture.player, T(1));
        EXPECT_EQ(positionOf<T>(fixture.player), static_cast<T>(n + 1));
        const T level = levelOf<T>(fixture.player);
        // The level is compared exactly, so the products are formed in this order and in T;
        // another order could round differently.
        EXPECT_EQ(level, T(1) - static_cast<T>(n + 1) * fixture.sample.lane<T>().inverseSize * T(1));
        const T expected =
            static_cast<T>(fixture.bytes[static_cast<std::size_t>(expectedIndex[n])] - 128) * level / T(256);
        EXPECT_EQ(output, expected) << "step " << n + 1;
    }
}

TYPED_TEST(SamplePlayerTyped, DecayAmountSetsTheFadeFactor)
{
    using T = TypeParam;
    SamplePlayerFixture fixture(44100.0f);
    // The four cases fit 1 + 8 * (1 - decay)^2: a decay of 0.25 gives 1 + 8 * 0.5625 = 5.5. The
    // factor multiplies the speed of the fade, so 9 ends it after a ninth of the recording.
    const struct {
        float decay;
        T factor;
    } cases[] = {{0.0f, T(9)}, {1.0f, T(1)}, {0.5f, T(3)}, {0.25f, T(5.5)}};
    for (const auto& c : cases) {
        fixture.player.trigger(c.decay);
        const T factor = fixture.player.lane<T>().decayFactor;
        EXPECT_EQ(factor, c.factor) << "decay " << c.decay;
        EXPECT_EQ(levelOf<T>(fixture.player), T(1));
        EXPECT_EQ(positionOf<T>(fixture.player), T(0));
    }
}

TYPED_TEST(SamplePlayerTyped, CrashLengthAtCommonRateFollowsTheDecay)
{
    using T = TypeParam;
    // 32420 source samples at 32000/44100 per output sample: 44678.8 output samples; a ninth of that,
    // 4964.3, at decay 0. The single path's position gathers rounding over 44678 additions and arrives
    // 27 steps early, within a thousandth of the length.
    const struct {
        float decay;
        long sounding;
        long tolerance;
    } cases[] = {{1.0f, 44678, std::is_same_v<T, float> ? 45 : 0},
                 {0.0f, 4964, std::is_same_v<T, float> ? 1 : 0}};
    for (const auto& c : cases) {
        SamplePlayerFixture fixture(44100.0f);
        fixture.player.trigger(c.decay);
        EXPECT_NEAR(fixture.soundingSteps<T>(), c.sounding, c.tolerance) << "decay " << c.decay;
        // At decay 0 the fade ends near source sample 3602 of 32420, so this silence comes from
        // the level and not from the end of the recording.
        EXPECT_EQ(step(fixture.player, T(1)), T(0));
    }
}

TYPED_TEST(SamplePlayerTyped, FadeAtDecayOneReachesZeroAtTheEnd)
{
    using T = TypeParam;
    SamplePlayerFixture fixture(32000.0f, 100);
    fixture.player.trigger(1.0f);
    // With a step of 1, 99 steps leave the level near 1 - 99 / 100 = 0.01; the hundredth brings it
    // to 0.
    for (int n = 1; n < 100; ++n)
        step(fixture.player, T(1));
    EXPECT_GT(levelOf<T>(fixture.player), T(0));
    EXPECT_EQ(step(fixture.player, T(1)), T(0));
    EXPECT_EQ(levelOf<T>(fixture.player), T(0));
    EXPECT_EQ(positionOf<T>(fixture.player), T(100));
}

TYPED_TEST(SamplePlayerTyped, RetriggerRestartsFromTheBeginningAtLevelOne)
{
    using T = TypeParam;
    SamplePlayerFixture fixture(32000.0f);
    fixture.player.trigger(0.5f);
    // At a fade factor of 3 the level is still about 1 - 500 * 3 / 32420 = 0.954, so the second
    // trigger cuts into a sounding hit.
    for (int n = 0; n < 500; ++n)
        step(fixture.player, T(1));
    fixture.player.trigger(0.5f);
    EXPECT_EQ(levelOf<T>(fixture.player), T(1));
    EXPECT_EQ(positionOf<T>(fixture.player), T(0));
    step(fixture.player, T(1));
    EXPECT_EQ(positionOf<T>(fixture.player), T(1));
}

TYPED_TEST(SamplePlayerTyped, ResetSilencesUntilTheNextTrigger)
{
    using T = TypeParam;
    SamplePlayerFixture fixture(44100.0f);
    fixture.player.trigger(1.0f);
    for (int n = 0; n < 50; ++n)
        step(fixture.player, T(1));
    fixture.player.reset();
    // Reset parks the position at the end of the recording, where a newly bound player also rests,
    // and not at the start.
    EXPECT_EQ(positionOf<T>(fixture.player), T(32420));
    for (int n = 0; n < 1000; ++n)
        ASSERT_EQ(step(fixture.player, T(1)), T(0));
    fixture.player.trigger(1.0f);
    step(fixture.player, T(1));
    EXPECT_GT(levelOf<T>(fixture.player), T(0));
}

TYPED_TEST(SamplePlayerTyped, OutputSpansHalfScaleAtLevelOne)
{
    using T = TypeParam;
    // Bytes 0 and 255 at a tiny step, so the level stays within a hair of 1.
    std::vector<std::uint8_t> bytes(1u << 20, 0);
    bytes[1] = 255;
    SampleData sample;
    sample.load(bytes.data(), bytes.size(), 1.0f);
    // The step is 1 / 2 = 0.5, so each step lowers the level by 0.5 / 2^20, about 4.8e-7.
    sample.setSampleRate(2.0f);
    SamplePlayer player;
    player.bind(&sample);
    player.trigger(1.0f);
    EXPECT_NEAR(step(player, T(1)), T(-0.5), T(1e-6));
    step(player, T(1));
    // The third step ends at position 1.5 and reads byte 1: (255 - 128) / 256. The level has lost
    // about 1.4e-6 by then, which costs the output about 7e-7, inside the tolerance.
    EXPECT_NEAR(step(player, T(1)), T(127) / T(256), T(1e-6));
}

TYPED_TEST(SamplePlayerTyped, BackwardsOrUndefinedRatesFallSilentWithoutReading)
{
    using T = TypeParam;
    for (const T rate : {T(-1), std::numeric_limits<T>::quiet_NaN()}) {
        SamplePlayerFixture fixture(32000.0f);
        fixture.player.trigger(1.0f);
        EXPECT_EQ(step(fixture.player, rate), T(0));
        EXPECT_EQ(levelOf<T>(fixture.player), T(0));
        // A normal rate does not bring the hit back; the bad step has ended it.
        EXPECT_EQ(step(fixture.player, T(1)), T(0));
    }
}

// Runs give the outputs and state of step after step, through the fade to silence and the end of the
// recording, for every decay, fast, slow, backwards and undefined rates and runs of any length.
TYPED_TEST(SamplePlayerTyped, RunsMatchStepByStep)
{
    using T = TypeParam;
    // The lengths add up to 3346 steps. The slowest forward rate moves about 1.026 samples a step
    // and so passes the 3000 samples after some 2920, which leaves silent steps to compare as
    // well.
    const int lengths[] = {1, 0, 256, 17, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256};
    for (const float decay : {0.0f, 0.5f, 1.0f})
        for (const T rate : {T(1), T(0.7071), T(1.4142), T(40), T(-1), std::numeric_limits<T>::quiet_NaN()}) {
            SamplePlayerFixture fixture(22050.0f, 3000);
            fixture.player.trigger(decay);
            // Copied after the trigger and before the first run, so both players start from the
            // same state.
            SamplePlayer stepped = fixture.player;
            for (const int length : lengths) {
                T out[256];
                fixture.player.stepRun(rate, out, length);
                for (int i = 0; i < length; ++i) {
                    const T expected = step(stepped, rate);
                    // Equality treats -0 and +0 as the same, so the sign is compared on its own.
                    ASSERT_EQ(std::signbit(out[i]), std::signbit(expected));
                    ASSERT_EQ(out[i], expected) << decay << " " << rate << " " << i;
                }
                const SamplePlayerLane<T>& run = fixture.player.lane<T>();
                const SamplePlayerLane<T>& one = stepped.lane<T>();
                // NaN is unequal to itself, so two NaN positions have to be accepted explicitly.
                ASSERT_TRUE(run.position == one.position ||
                            (run.position != run.position && one.position != one.position));
                ASSERT_EQ(run.level, one.level);
                ASSERT_EQ(run.output, one.output);
            }
        }
}

TEST(SamplePlayer, BoundPlayerRestsSilentAtTheEnd)
{
    SamplePlayerFixture fixture(44100.0f);
    EXPECT_EQ(fixture.player.lane<float>().position, 32420.0f);
    EXPECT_EQ(fixture.player.lane<double>().position, 32420.0);
    EXPECT_EQ(fixture.player.process(1.0f), 0.0f);
    EXPECT_EQ(fixture.player.processDouble(1.0), 0.0);
}

TEST(SamplePlayer, UnboundPlayerIgnoresTriggers)
{
    SamplePlayer player;
    player.trigger(1.0f);
    EXPECT_EQ(player.lane<float>().level, 0.0f);
    EXPECT_EQ(player.process(1.0f), 0.0f);
    EXPECT_EQ(player.processDouble(1.0), 0.0);

    SamplePlayerFixture fixture(44100.0f);
    fixture.player.trigger(1.0f);
    // Binding null reports failure and drops the recording bound before, even in the middle of a
    // hit, so the next trigger has nothing to start.
    EXPECT_FALSE(fixture.player.bind(nullptr));
    fixture.player.trigger(1.0f);
    EXPECT_EQ(fixture.player.process(1.0f), 0.0f);
    EXPECT_EQ(fixture.player.processDouble(1.0), 0.0);
}

TEST(SamplePlayer, BothPrecisionsFadeOutTogether)
{
    // The single path's position gathers the rounding of every addition (here steps of 0.6 on top of
    // thousands), so the two paths may part by a few samples over a hit, never by more than 0.5%.
    SamplePlayerFixture fixture(48000.0f);
    fixture.player.trigger(0.7f);
    // A step moves about 0.6 samples, so even a fade over the whole recording would end after some
    // 54,000 steps, well under the limit.
    const testing::SoundingSteps steps = testing::lastSoundingSteps(fixture.player, 0.9f, 100000);
    // Two players that never sounded would also agree, so a real length is required first.
    EXPECT_GT(steps.twin, 1000);
    EXPECT_NEAR(static_cast<double>(steps.single), static_cast<double>(steps.twin),
                0.005 * static_cast<double>(steps.twin));
    EXPECT_EQ(fixture.player.lane<float>().level, 0.0f);
    EXPECT_EQ(fixture.player.lane<double>().level, 0.0);
}

} // namespace
} // namespace korval
