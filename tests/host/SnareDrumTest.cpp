// The snare drum (notes 38, 40) played through the module in each kit and both precisions.
#include "tests/host/HitTestSupport.h"

#include <gtest/gtest.h>

namespace korval::testing {
namespace {

constexpr std::int32_t kLevel = 7;
constexpr std::int32_t kPan = 8;
constexpr std::int32_t kDecay = 10;
constexpr std::int32_t kSnap = 11;

template <typename T> class SnareDrumThroughHost : public ::testing::Test {
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(SnareDrumThroughHost, Precisions);

TYPED_TEST(SnareDrumThroughHost, LastsAsLongAsEachKitsEnvelopesSay)
{
    // d' = 2d - d^2 of the Decay value d sets the envelope times. House: sweep 88.8 ms, then a decay
    // stage of 194.8 ms at the default; at Snap 0 only the tone is heard, which ends with the sweep.
    // Elektro: sweep 13.9 ms, decay stage 15.1 ms at Decay 0 and 547.3 ms at Decay 1. Classic: the
    // snap envelope, 29.0 ms at Decay 0 and 300.2 ms at Decay 1, outlasts the tone.
    struct Case {
        std::int32_t kit;
        float decay;
        float snap;
        double milliseconds;
    };
    for (const Case& c :
         {Case{kHouse, 0.5f, 0.5f, 88.78 + 194.80}, Case{kHouse, 0.5f, 0.0f, 88.78},
          Case{kElektro, 0.0f, 0.5f, 13.85 + 15.06}, Case{kElektro, 1.0f, 0.5f, 13.85 + 547.30},
          Case{kClassic, 0.0f, 0.5f, 29.02}, Case{kClassic, 1.0f, 0.5f, 300.15}}) {
        const auto out = renderHit<TypeParam>(c.kit, {{kDecay, c.decay}, {kSnap, c.snap}}, 38, 127, 32768);
        EXPECT_NEAR(soundExtent(out).milliseconds(), c.milliseconds, 0.5)
            << "kit " << c.kit << " decay " << c.decay << " snap " << c.snap;
    }
}

TYPED_TEST(SnareDrumThroughHost, OnlyTheClassicSnareFollowsVelocity)
{
    for (std::int32_t kit : {kHouse, kElektro}) {
        const auto soft = renderHit<TypeParam>(kit, {}, 38, 1, 8192);
        const auto loud = renderHit<TypeParam>(kit, {}, 38, 127, 8192);
        EXPECT_TRUE(soundExtent(loud).sounded()) << "kit " << kit;
        EXPECT_EQ(soft.left, loud.left) << "kit " << kit;
        EXPECT_EQ(soft.right, loud.right) << "kit " << kit;
    }
    const auto soft = renderHit<TypeParam>(kClassic, {}, 38, 64, 8192);
    const auto loud = renderHit<TypeParam>(kClassic, {}, 38, 127, 8192);
    ASSERT_GT(peakOf(loud.left), 0.0);
    EXPECT_LT(relativeDeviation(soft.left, loud.left, (64.0 / 127.0) * (64.0 / 127.0)), 1e-5);
}

TYPED_TEST(SnareDrumThroughHost, BothNotesPlayTheSameSnareInEveryKit)
{
    for (std::int32_t kit : kEveryProgram)
        expectBothNotesPlayTheSameSound<TypeParam>(kit, 38, 40, "kit " + std::to_string(kit));
}

TYPED_TEST(SnareDrumThroughHost, LevelZeroSilencesAndPanSendsToOneSide)
{
    for (std::int32_t kit : kEveryProgram)
        expectLevelZeroSilencesAndPanSendsToOneSide<TypeParam>(kit, kLevel, kPan, 38, 2048,
                                                               "kit " + std::to_string(kit));
}

TYPED_TEST(SnareDrumThroughHost, AllSoundOffLeavesExactZerosInEveryKit)
{
    for (std::int32_t kit : kEveryProgram)
        ASSERT_NO_FATAL_FAILURE(
            expectAllSoundOffLeavesExactZeros<TypeParam>(kit, {38}, 4, "kit " + std::to_string(kit)));
}

} // namespace
} // namespace korval::testing
