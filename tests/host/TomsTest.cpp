// The low, mid and high toms (notes 41/43, 45/47, 48/50) played through the module in each kit and
// both precisions.
#include "tests/host/HitTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace korval::testing {
namespace {

struct Tom {
    const char* name;
    std::int32_t note;
    std::int32_t otherNote;
    std::int32_t level;
    std::int32_t pan;
    std::int32_t decay;
    double elektroFrequency; // Hz where the Elektro filter rings at Tune 0.5
};
constexpr std::array<Tom, 3> kToms = {{
    {"low", 41, 43, 12, 13, 15, 250.0},
    {"mid", 45, 47, 16, 17, 19, 300.0},
    {"high", 48, 50, 20, 21, 23, 350.0},
}};

template <typename T> class TomsThroughHost : public ::testing::Test {
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(TomsThroughHost, Precisions);

TYPED_TEST(TomsThroughHost, HouseDecayStageFollowsDecayAfterTheGlide)
{
    // A glide of 36.6 ms, then a decay stage of 23.2, 98.6 or 547.3 ms at Decay 0, 0.5 and 1.
    struct Case {
        float decay;
        double stage;
    };
    for (const Tom& tom : kToms) {
        for (const Case& c : {Case{0.0f, 23.19}, Case{0.5f, 98.56}, Case{1.0f, 547.32}}) {
            const auto out = renderHit<TypeParam>(kHouse, {{tom.decay, c.decay}}, tom.note, 127, 32768);
            EXPECT_NEAR(soundExtent(out).milliseconds(), 36.55 + c.stage, 0.5)
                << tom.name << " decay " << c.decay;
        }
    }
}

TYPED_TEST(TomsThroughHost, ClassicDecaySetsLengthAndAShorterTomPlaysLouder)
{
    // 23.2 ms at gain 0.375 for Decay 0, 547.3 ms at gain 0.25 for Decay 1. The first frames, before
    // either envelope has fallen much, compare the two gains.
    for (const Tom& tom : kToms) {
        const auto shortTom = renderHit<TypeParam>(kClassic, {{tom.decay, 0.0f}}, tom.note, 127, 32768);
        const auto longTom = renderHit<TypeParam>(kClassic, {{tom.decay, 1.0f}}, tom.note, 127, 32768);
        EXPECT_NEAR(soundExtent(shortTom).milliseconds(), 23.19, 0.5) << tom.name;
        EXPECT_NEAR(soundExtent(longTom).milliseconds(), 547.32, 0.5) << tom.name;
        const SoundExtent start = soundExtent(longTom);
        ASSERT_TRUE(start.sounded());
        const auto frame = static_cast<std::size_t>(start.first) + 2;
        const double ratio =
            static_cast<double>(shortTom.left[frame]) / static_cast<double>(longTom.left[frame]);
        EXPECT_NEAR(ratio, 1.5, 0.015) << tom.name;
    }
}

TYPED_TEST(TomsThroughHost, ElektroTomsRingAtTheirPitchAndIgnoreDecay)
{
    // The filter's angle comes from a table of sampleRate / 4096 steps, so the ring sits within one
    // step (10.8 Hz) below the tom's frequency.
    for (const Tom& tom : kToms) {
        const auto out = renderHit<TypeParam>(kElektro, {{tom.decay, 0.0f}}, tom.note, 127, 16384);
        const auto other = renderHit<TypeParam>(kElektro, {{tom.decay, 1.0f}}, tom.note, 127, 16384);
        EXPECT_EQ(out.left, other.left) << tom.name;

        // Count upward zero crossings over 200 ms of ringing, from 20 ms after the hit.
        const SoundExtent extent = soundExtent(out);
        ASSERT_TRUE(extent.sounded());
        const auto begin = static_cast<std::size_t>(extent.first) + 882;
        const std::size_t end = begin + 8820;
        std::size_t firstCrossing = 0;
        std::size_t lastCrossing = 0;
        std::int32_t crossings = 0;
        for (std::size_t i = begin + 1; i < end; ++i) {
            if (out.left[i - 1] < TypeParam(0) && out.left[i] >= TypeParam(0)) {
                if (crossings == 0)
                    firstCrossing = i;
                lastCrossing = i;
                ++crossings;
            }
        }
        ASSERT_GT(crossings, 10) << tom.name;
        const double frequency = static_cast<double>(crossings - 1) * kTestSampleRate /
                                 static_cast<double>(lastCrossing - firstCrossing);
        EXPECT_GT(frequency, tom.elektroFrequency - kTestSampleRate / 4096.0 - 1.0) << tom.name;
        EXPECT_LT(frequency, tom.elektroFrequency + 1.0) << tom.name;
    }
}

TYPED_TEST(TomsThroughHost, HouseTomsIgnoreVelocityAndOtherKitsFollowIt)
{
    for (const Tom& tom : kToms) {
        const auto soft = renderHit<TypeParam>(kHouse, {}, tom.note, 1, 8192);
        const auto loud = renderHit<TypeParam>(kHouse, {}, tom.note, 127, 8192);
        EXPECT_TRUE(soundExtent(loud).sounded()) << tom.name;
        EXPECT_EQ(soft.left, loud.left) << tom.name;

        // Elektro: linear in the pulse height. Classic: the squared velocity.
        struct Case {
            std::int32_t kit;
            double ratio;
        };
        for (const Case& c : {Case{kElektro, 0.5}, Case{kClassic, 0.25}}) {
            const auto half = renderHit<TypeParam>(c.kit, {}, tom.note, 50, 8192);
            const auto full = renderHit<TypeParam>(c.kit, {}, tom.note, 100, 8192);
            ASSERT_GT(peakOf(full.left), 0.0) << tom.name << " kit " << c.kit;
            EXPECT_LT(relativeDeviation(half.left, full.left, c.ratio), 1e-5) << tom.name << " kit " << c.kit;
        }
    }
}

TYPED_TEST(TomsThroughHost, EachTomReadsTheVelocityOfItsOwnNotes)
{
    // The low tom alone on the left, then a soft mid tom on the right while the low tom sounds: the
    // left output is unchanged in every kit.
    for (std::int32_t kit : kEveryProgram) {
        auto scenario = [&](bool withMid) {
            Scenario s;
            s.setProgram(kit).setParameter(kToms[0].pan, 0.0f).setParameter(kToms[1].pan, 1.0f);
            s.block(1024).noteOn(0, kToms[0].note, 127).block(1024);
            if (withMid)
                s.noteOn(0, kToms[1].note, 10);
            s.block(4096);
            return s;
        };
        const auto alone = renderOnFreshThread<TypeParam>(scenario(false));
        const auto both = renderOnFreshThread<TypeParam>(scenario(true));
        EXPECT_GT(peakOf(both.right), 0.0) << "kit " << kit;
        if (kit == kHouse) {
            // The House low tom filters the frame's noise, which the mid tom's note delay shifts.
            continue;
        }
        EXPECT_EQ(alone.left, both.left) << "kit " << kit;
    }
}

TYPED_TEST(TomsThroughHost, BothNotesOfEachTomPlayTheSameTomInEveryKit)
{
    for (std::int32_t kit : kEveryProgram)
        for (const Tom& tom : kToms)
            expectBothNotesPlayTheSameSound<TypeParam>(kit, tom.note, tom.otherNote,
                                                       std::string(tom.name) + " kit " + std::to_string(kit));
}

TYPED_TEST(TomsThroughHost, LevelZeroSilencesAndPanSendsToOneSide)
{
    for (std::int32_t kit : kEveryProgram)
        for (const Tom& tom : kToms)
            expectLevelZeroSilencesAndPanSendsToOneSide<TypeParam>(kit, tom.level, tom.pan, tom.note, 2048,
                                                                   std::string(tom.name) + " kit " +
                                                                       std::to_string(kit));
}

TYPED_TEST(TomsThroughHost, AllSoundOffLeavesExactZerosInEveryKit)
{
    for (std::int32_t kit : kEveryProgram)
        ASSERT_NO_FATAL_FAILURE(
            expectAllSoundOffLeavesExactZeros<TypeParam>(kit, {41, 45, 48}, 4, "kit " + std::to_string(kit)));
}

} // namespace
} // namespace korval::testing
