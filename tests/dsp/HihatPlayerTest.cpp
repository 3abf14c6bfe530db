/*
 * Plays a generated recording through a hi-hat player whose closed hit runs from sample 0 to a
 * split and whose open hit runs from the split to the end, each fading in a straight line from
 * level 1. The fixture loads the bytes, sets the host rate and binds the player; a test then
 * triggers a part, advances it and reads position, level and decay factor from the lane of the
 * precision under test. A step moves the position first and then reads the sample it has reached.
 * Block runs are held against single steps on a copy of the player.
 */
#include "dsp/HihatPlayer.h"

#include "PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace korval {
namespace {

using testing::levelOf;
using testing::positionOf;
using testing::step;
// Divides the length of the fade: with factor 5 a closed hit reaches level 0 after 6633 / 5 =
// 1326.6 source samples instead of 6633.
template <typename T> T decayFactorOf(const HihatPlayer& player)
{
    return player.lane<T>().decayFactor;
}

// The open part holds 31140 - 6633 = 24507 samples, but its fade spans 24508. At factor 1 the
// level on the last sample, 31139, is therefore still 2 / 24508, and the end of the recording
// stops the hit, not the fade.
constexpr std::size_t kHatSize = 31140;
constexpr float kSplit = 6633.0f;

// A recording of the hi-hat's length and split whose bytes differ from sample to sample.
class HihatPlayerFixture {
public:
    explicit HihatPlayerFixture(float hostRate) : bytes(kHatSize)
    {
        // 53 is odd, so 256 samples in a row take 256 different values and a read that is one
        // sample off gives a different output.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>((i * 53 + 7) % 256);
        // The recording has to be loaded before bind(), which refuses a split that lies outside
        // it.
        sample.load(bytes.data(), bytes.size(), 32000.0f);
        sample.setSampleRate(hostRate);
        player.bind(&sample, kSplit);
    }

    // Steps until the player falls silent; returns the last position at which it still sounded.
    template <typename T> T lastSoundingPosition()
    {
        // Starts from the trigger position, which is the answer if the very first step is already
        // silent. The loop has no step limit, so it needs a triggered player that does reach level
        // 0 at rate 1.
        T last = positionOf<T>(player);
        while (true) {
            step(player, T(1));
            if (levelOf<T>(player) == T(0))
                return last;
            // Taken only after a sounding step, because the step that silences the player may move
            // the position as well.
            last = positionOf<T>(player);
        }
    }

    std::vector<std::uint8_t> bytes;
    // The player is bound to the address of this sample, so the sample is declared first and is
    // destroyed after the player.
    SampleData sample;
    HihatPlayer player;
};

template <typename T> class HihatPlayerTyped : public ::testing::Test {
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(HihatPlayerTyped, Precisions);

// The expected factors fit 1 + (m - 1) * (1 - decay)^4, with m = 5 for closed and 7 for open. At
// decay 0.5 the power is 1/16, which gives 1 + 4/16 = 1.25 and 1 + 6/16 = 1.375, both exact in
// binary, so they can be compared without a tolerance.
TYPED_TEST(HihatPlayerTyped, DecayAmountSetsEachPartsFadeFactor)
{
    using T = TypeParam;
    HihatPlayerFixture fixture(44100.0f);
    const struct {
        bool open;
        float decay;
        T factor;
    } cases[] = {
        {false, 0.0f, T(5)}, {false, 1.0f, T(1)}, {false, 0.5f, T(1.25)},
        {true, 0.0f, T(7)},  {true, 1.0f, T(1)},  {true, 0.5f, T(1.375)},
    };
    // One player serves all six cases with no step in between, so a trigger must also replace
    // whatever the one before it set.
    for (const auto& c : cases) {
        if (c.open)
            fixture.player.triggerOpen(c.decay);
        else
            fixture.player.triggerClosed(c.decay);
        EXPECT_EQ(decayFactorOf<T>(fixture.player), c.factor) << (c.open ? "open " : "closed ") << c.decay;
        EXPECT_EQ(levelOf<T>(fixture.player), T(1));
        EXPECT_EQ(positionOf<T>(fixture.player), c.open ? T(kSplit) : T(0));
        EXPECT_EQ(fixture.player.currentMode(), c.open ? HihatMode::Open : HihatMode::Closed);
    }
}

// At the source rate the position steps through whole samples, so the last sounding position shows
// where each fade or part ends.
TYPED_TEST(HihatPlayerTyped, EachPartEndsAtItsFadeOrItsLastSample)
{
    using T = TypeParam;
    const struct {
        bool open;
        float decay;
        T lastSounding;
    } cases[] = {
        {false, 1.0f, T(6632)}, // the fade reaches 0 exactly at the split, where the part ends
        {false, 0.0f, T(1326)}, // fade ends at 6633 / 5 = 1326.6
        {true, 0.0f, T(10134)}, // fade ends at 6633 + 24508 / 7 = 10134.1
        {true, 1.0f, T(31139)}, // the open part plays to the last sample of the recording
        {false, 0.5f, T(5306)}, // 6633 / 1.25 = 5306.4
    };
    for (const auto& c : cases) {
        // The host rate equals the recording's 32000, so rate 1 moves exactly one sample and
        // positions stay whole numbers.
        HihatPlayerFixture fixture(32000.0f);
        if (c.open)
            fixture.player.triggerOpen(c.decay);
        else
            fixture.player.triggerClosed(c.decay);
        EXPECT_EQ(fixture.lastSoundingPosition<T>(), c.lastSounding)
            << (c.open ? "open " : "closed ") << c.decay;
        EXPECT_EQ(step(fixture.player, T(1)), T(0));
    }
}

TYPED_TEST(HihatPlayerTyped, ClosedFadeHitsZeroExactlyAtTheSplit)
{
    using T = TypeParam;
    HihatPlayerFixture fixture(32000.0f);
    fixture.player.triggerClosed(1.0f);
    // 6631 steps here and one more below bring the position from 0 to 6632, the last sample before
    // the split.
    for (int n = 1; n < 6632; ++n)
        step(fixture.player, T(1));
    const T output = step(fixture.player, T(1));
    EXPECT_EQ(positionOf<T>(fixture.player), T(6632));
    // 1 - 6632 / 6633 leaves one part in 6633, about 0.00015: small, but still sounding.
    EXPECT_NEAR(levelOf<T>(fixture.player), T(1) / T(6633), T(1e-6));
    // Bytes are unsigned with 128 as their zero line. Byte 6632 is 15, so the sample is -113,
    // scaled by the level and by 1/256.
    EXPECT_EQ(output, static_cast<T>(fixture.bytes[6632] - 128) * levelOf<T>(fixture.player) / T(256));
    EXPECT_EQ(step(fixture.player, T(1)), T(0));
    EXPECT_EQ(levelOf<T>(fixture.player), T(0));
}

TYPED_TEST(HihatPlayerTyped, OpenHitStartsReadingAtTheSplit)
{
    using T = TypeParam;
    HihatPlayerFixture fixture(44100.0f);
    fixture.player.triggerOpen(0.0f);
    // One step moves 32000 / 44100 = 0.7256 samples, to 6633.7256. The fraction is dropped for
    // reading, so the first output comes from byte 6633.
    const T output = step(fixture.player, T(1));
    const T level = levelOf<T>(fixture.player);
    // Uses the player's own rounded position, so the level must match exactly; the next check
    // works from the rates alone and needs a tolerance.
    EXPECT_EQ(level, T(1) - (positionOf<T>(fixture.player) - T(kSplit)) * T(7) / T(24508)) << "level";
    EXPECT_NEAR(static_cast<double>(level), 1.0 - 7.0 * 32000.0 / 44100.0 / 24508.0, 1e-6);
    EXPECT_EQ(output, static_cast<T>(fixture.bytes[6633] - 128) * level / T(256));
}

TYPED_TEST(HihatPlayerTyped, EitherTriggerCutsTheSoundingHitAndRestartsAtLevelOne)
{
    using T = TypeParam;
    HihatPlayerFixture fixture(44100.0f);
    fixture.player.triggerOpen(1.0f);
    for (int n = 0; n < 2000; ++n)
        step(fixture.player, T(1));
    fixture.player.triggerClosed(1.0f);
    EXPECT_EQ(positionOf<T>(fixture.player), T(0));
    EXPECT_EQ(levelOf<T>(fixture.player), T(1));
    for (int n = 0; n < 2000; ++n)
        ASSERT_LT(positionOf<T>(fixture.player), T(kSplit));
    for (int n = 0; n < 1000; ++n)
        step(fixture.player, T(1));
    fixture.player.triggerOpen(1.0f);
    EXPECT_EQ(positionOf<T>(fixture.player), T(kSplit));
    EXPECT_EQ(levelOf<T>(fixture.player), T(1));
    // A second trigger with no step in between also lands on the split.
    fixture.player.triggerOpen(1.0f);
    EXPECT_EQ(positionOf<T>(fixture.player), T(kSplit));
}

TYPED_TEST(HihatPlayerTyped, ResetSilencesUntilTheNextTrigger)
{
    using T = TypeParam;
    HihatPlayerFixture fixture(44100.0f);
    fixture.player.triggerOpen(1.0f);
    for (int n = 0; n < 50; ++n)
        step(fixture.player, T(1));
    fixture.player.reset();
    // Reset parks the position one past the last sample, where there is nothing left to read.
    EXPECT_EQ(positionOf<T>(fixture.player), T(kHatSize));
    for (int n = 0; n < 1000; ++n)
        ASSERT_EQ(step(fixture.player, T(1)), T(0));
    // The binding survives a reset: a trigger alone makes the player sound again.
    fixture.player.triggerClosed(1.0f);
    step(fixture.player, T(1));
    EXPECT_GT(levelOf<T>(fixture.player), T(0));
}

TYPED_TEST(HihatPlayerTyped, BackwardsOrUndefinedRatesFallSilentWithoutReading)
{
    using T = TypeParam;
    // From position 0 a rate of -1 leads to -1, before the recording. NaN makes every ordered
    // comparison false, so a bounds check that only looks for positions too low or too high would
    // let it through.
    for (const T rate : {T(-1), std::numeric_limits<T>::quiet_NaN()}) {
        HihatPlayerFixture fixture(32000.0f);
        fixture.player.triggerClosed(1.0f);
        EXPECT_EQ(step(fixture.player, rate), T(0));
        EXPECT_EQ(levelOf<T>(fixture.player), T(0));
    }
}

// Runs give the outputs and state of step after step, through the fade to silence and the end of
// either part, for both parts, every decay, fast, slow, backwards and undefined rates and runs of any
// length.
TYPED_TEST(HihatPlayerTyped, RunsMatchStepByStep)
{
    using T = TypeParam;
    // The runs add up to 3346 frames. At rate 40 even the whole open part ends after 613 steps, so
    // later runs start silent, while at rate 1 the longer fades are still sounding at the end.
    const int lengths[] = {1, 0, 256, 17, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256};
    for (const bool open : {false, true})
        for (const float decay : {0.0f, 0.5f, 1.0f})
            for (const T rate :
                 {T(1), T(0.7071), T(1.4142), T(40), T(-1), std::numeric_limits<T>::quiet_NaN()}) {
                HihatPlayerFixture fixture(32000.0f);
                if (open)
                    fixture.player.triggerOpen(decay);
                else
                    fixture.player.triggerClosed(decay);
                // Copied after the trigger, so both players start from the same position, level
                // and factor.
                HihatPlayer stepped = fixture.player;
                for (const int length : lengths) {
                    T out[256];
                    fixture.player.stepRun(rate, out, length);
                    for (int i = 0; i < length; ++i) {
                        const T expected = step(stepped, rate);
                        // 0 and -0 compare equal, so the sign is checked separately to make the
                        // match exact.
                        ASSERT_EQ(std::signbit(out[i]), std::signbit(expected));
                        ASSERT_EQ(out[i], expected) << open << " " << decay << " " << rate << " " << i;
                    }
                    const HihatPlayerLane<T>& run = fixture.player.lane<T>();
                    const HihatPlayerLane<T>& one = stepped.lane<T>();
                    // An undefined rate may leave NaN as the position. NaN differs from itself, so
                    // two NaN positions are accepted as a match here.
                    ASSERT_TRUE(run.position == one.position ||
                                (run.position != run.position && one.position != one.position));
                    ASSERT_EQ(run.level, one.level);
                    ASSERT_EQ(run.output, one.output);
                }
            }
}

TEST(HihatPlayer, BindingNeedsARecordingThatHoldsTheSplit)
{
    // 100 samples, all on the zero line of 128. A split of 0, one of 101 and NaN are refused, and
    // so is a missing recording.
    std::vector<std::uint8_t> bytes(100, 128);
    SampleData sample;
    sample.load(bytes.data(), bytes.size(), 32000.0f);
    sample.setSampleRate(32000.0f);
    HihatPlayer player;
    EXPECT_FALSE(player.bind(nullptr, 50.0f));
    EXPECT_FALSE(player.bind(&sample, 0.0f));
    EXPECT_FALSE(player.bind(&sample, 101.0f));
    EXPECT_FALSE(player.bind(&sample, std::numeric_limits<float>::quiet_NaN()));
    // With no recording bound, a trigger must leave the level at 0 and processing must return
    // silence.
    player.triggerClosed(1.0f);
    EXPECT_EQ(player.lane<float>().level, 0.0f);
    EXPECT_EQ(player.process(1.0f), 0.0f);
    EXPECT_EQ(player.processDouble(1.0), 0.0);

    ASSERT_TRUE(player.bind(&sample, 50.0f));
    // A successful bind parks both lanes at the end, 100, so the player stays silent until it is
    // triggered.
    EXPECT_EQ(player.lane<float>().position, 100.0f);
    EXPECT_EQ(player.lane<double>().position, 100.0);
    EXPECT_EQ(player.process(1.0f), 0.0f);
}

TEST(HihatPlayer, BothPrecisionsFadeOutTogether)
{
    // The single path's position gathers the rounding of every addition (here steps of 0.6 on top of
    // thousands), so the two paths may part by a few samples over a hit, never by more than 0.5%.
    HihatPlayerFixture fixture(48000.0f);
    // One step moves 0.9 * 32000 / 48000 = 0.6 samples. Factors from 7 down to 1 make the open hit
    // last between about 5835 and 40845 steps, well inside the limit of 100000.
    fixture.player.triggerOpen(0.3f);
    const testing::SoundingSteps steps = testing::lastSoundingSteps(fixture.player, 0.9f, 100000);
    EXPECT_GT(steps.twin, 1000);
    EXPECT_NEAR(static_cast<double>(steps.single), static_cast<double>(steps.twin),
                0.005 * static_cast<double>(steps.twin));
    EXPECT_EQ(fixture.player.lane<float>().level, 0.0f);
    EXPECT_EQ(fixture.player.lane<double>().level, 0.0);
}

} // namespace
} // namespace korval
