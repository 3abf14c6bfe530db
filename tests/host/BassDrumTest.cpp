// The bass drum (notes 35, 36) played through the module in each kit and both precisions.
#include "tests/host/HitTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace korval::testing {
namespace {

constexpr std::int32_t kLevel = 0;
constexpr std::int32_t kPan = 1;
constexpr std::int32_t kTune = 2;
constexpr std::int32_t kDecay = 4;
constexpr std::int32_t kRelease = 5;
constexpr std::int32_t kAttack = 6;
constexpr std::int32_t kMaster = 47;

template <typename T> class BassDrumThroughHost : public ::testing::Test {
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(BassDrumThroughHost, Precisions);

TYPED_TEST(BassDrumThroughHost, HouseSweepAndDecayLastAsLongAsDecayAndReleaseSay)
{
    // At the defaults the sweep lasts about 59.2 ms and the decay stage about 98.6 ms; with Release at 0
    // the decay stage takes 10 ms. The House kit sounds until the decay ends.
    struct Case {
        float release;
        double milliseconds;
    };
    for (const Case& c : {Case{0.5f, 59.16 + 98.56}, Case{0.0f, 59.16 + 10.0}}) {
        const auto out = renderHit<TypeParam>(kHouse, {{kRelease, c.release}}, 36, 127, 8192);
        EXPECT_NEAR(soundExtent(out).milliseconds(), c.milliseconds, 0.5) << "release " << c.release;
    }
}

TYPED_TEST(BassDrumThroughHost, ClassicLastsAsLongAsTheHouseVoice)
{
    const auto out = renderHit<TypeParam>(kClassic, {}, 35, 127, 8192);
    EXPECT_NEAR(soundExtent(out).milliseconds(), 59.16 + 98.56, 0.5);
}

TYPED_TEST(BassDrumThroughHost, BothNotesPlayTheSameDrumInEveryKit)
{
    for (std::int32_t kit : kEveryProgram)
        expectBothNotesPlayTheSameSound<TypeParam>(kit, 35, 36, "kit " + std::to_string(kit));
}

TYPED_TEST(BassDrumThroughHost, VelocityScalesEachKitByItsLaw)
{
    // House and Classic follow the squared velocity (the House click, linear in velocity, is off at
    // Attack 0); Elektro follows the pulse height linearly, as long as the filter stays below its limit.
    struct Case {
        std::int32_t kit;
        std::int32_t soft;
        std::int32_t loud;
        double ratio;
    };
    const double squared = (64.0 / 127.0) * (64.0 / 127.0);
    for (const Case& c :
         {Case{kHouse, 64, 127, squared}, Case{kClassic, 64, 127, squared}, Case{kElektro, 20, 40, 0.5}}) {
        const auto soft = renderHit<TypeParam>(c.kit, {{kAttack, 0.0f}}, 36, c.soft, 4096);
        const auto loud = renderHit<TypeParam>(c.kit, {{kAttack, 0.0f}}, 36, c.loud, 4096);
        ASSERT_GT(peakOf(loud.left), 0.0) << "kit " << c.kit;
        EXPECT_LT(relativeDeviation(soft.left, loud.left, c.ratio), 1e-5) << "kit " << c.kit;
    }
}

TYPED_TEST(BassDrumThroughHost, HouseClickFollowsLevelLinearlyAndTheToneLevelSquared)
{
    // The first frame of a hit is the click alone (the voice oscillator starts at 0); the rest is
    // almost all tone once the 10 ms click has gone.
    const auto full = renderHit<TypeParam>(kHouse, {{kLevel, 1.0f}, {kAttack, 1.0f}}, 36, 127, 4096);
    const auto half = renderHit<TypeParam>(kHouse, {{kLevel, 0.5f}, {kAttack, 1.0f}}, 36, 127, 4096);
    const SoundExtent extent = soundExtent(full);
    ASSERT_TRUE(extent.sounded());
    const auto first = static_cast<std::size_t>(extent.first);
    EXPECT_DOUBLE_EQ(static_cast<double>(half.left[first]), 0.5 * static_cast<double>(full.left[first]));
    const std::size_t afterClick = first + 600;
    const std::vector<TypeParam> fullTone(full.left.begin() + static_cast<std::ptrdiff_t>(afterClick),
                                          full.left.end());
    const std::vector<TypeParam> halfTone(half.left.begin() + static_cast<std::ptrdiff_t>(afterClick),
                                          half.left.end());
    EXPECT_LT(relativeDeviation(halfTone, fullTone, 0.25), 1e-5);

    const auto silentClick = renderHit<TypeParam>(kHouse, {{kLevel, 1.0f}, {kAttack, 0.0f}}, 36, 127, 4096);
    EXPECT_EQ(silentClick.left[first], TypeParam(0)) << "no click at Attack 0";
}

TYPED_TEST(BassDrumThroughHost, AttackChangesNothingOutsideTheHouseKit)
{
    for (std::int32_t kit : kEveryProgram) {
        const auto none = renderHit<TypeParam>(kit, {{kAttack, 0.0f}}, 36, 127, 2048);
        const auto full = renderHit<TypeParam>(kit, {{kAttack, 1.0f}}, 36, 127, 2048);
        if (kit == kHouse)
            EXPECT_NE(none.left, full.left);
        else
            EXPECT_EQ(none.left, full.left) << "kit " << kit;
    }
}

TYPED_TEST(BassDrumThroughHost, ElektroNeverExceedsItsFilterLimitTimesLevelAndPan)
{
    // A loud, long-ringing drum hit again while it rings drives the filter into its +-0.7 limit.
    using T = TypeParam;
    const float level = 0.9f;
    const float pan = 0.3f;
    Scenario scenario;
    scenario.setProgram(kElektro)
        .setParameter(kLevel, level)
        .setParameter(kPan, pan)
        .setParameter(kTune, 1.0f)
        .setParameter(kRelease, 1.0f)
        .setParameter(kMaster, 1.0f);
    for (std::int32_t hit = 0; hit < 4; ++hit)
        scenario.block(256).noteOn(0, 36, 127);
    scenario.block(8192);
    const auto out = renderOnFreshThread<T>(scenario);

    const double master = 2.0;
    const double gainLeft = 1.0 - static_cast<double>(pan) * static_cast<double>(pan);
    const double gainRight = 1.0 - (1.0 - static_cast<double>(pan)) * (1.0 - static_cast<double>(pan));
    const double bound = 0.7 * static_cast<double>(level) * static_cast<double>(level) * master;
    const double tolerance = 1e-6;
    EXPECT_LE(peakOf(out.left), bound * gainLeft * (1.0 + tolerance));
    EXPECT_LE(peakOf(out.right), bound * gainRight * (1.0 + tolerance));
    EXPECT_GT(peakOf(out.right), bound * gainRight * (1.0 - tolerance)) << "the limit is reached";
}

TYPED_TEST(BassDrumThroughHost, LevelZeroSilencesAndPanSendsToOneSide)
{
    for (std::int32_t kit : kEveryProgram)
        expectLevelZeroSilencesAndPanSendsToOneSide<TypeParam>(kit, kLevel, kPan, 36, 2048,
                                                               "kit " + std::to_string(kit));
}

TYPED_TEST(BassDrumThroughHost, AllSoundOffLeavesExactZerosInEveryKit)
{
    // Controller 123 while the drum sounds: every later frame is exactly 0, the Elektro filter that
    // runs on every frame included.
    for (std::int32_t kit : kEveryProgram)
        ASSERT_NO_FATAL_FAILURE(
            expectAllSoundOffLeavesExactZeros<TypeParam>(kit, {36}, 8, "kit " + std::to_string(kit)));
}

} // namespace
} // namespace korval::testing
