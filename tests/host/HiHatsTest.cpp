// The hi-hats (notes 42, 44, 46) played through the module in each kit and both precisions.
#include "tests/host/HitTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace korval::testing {
namespace {

constexpr std::int32_t kClosedDecay = 37;
constexpr std::int32_t kOpenDecay = 38;

template <typename T> class HiHatsThroughHost : public ::testing::Test {
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(HiHatsThroughHost, Precisions);

TYPED_TEST(HiHatsThroughHost, ElektroAndClassicHatsLastAsTheirDecayTimesSay)
{
    // Envelope times 0.15 c + 0.1 (closed) and 0.25 (o + 1) (open) through the decay-rate curve: at
    // 44.1 kHz 2044 and 17820 frames at the default 0.5, 1022 and 4346 frames at Decay 0, and 4346
    // frames for a closed hat at Decay 1.
    using Case = DecayLengthCase;
    for (std::int32_t program : {kElektro, kClassic})
        for (const Case& c :
             {Case{kClosedHat, kClosedDecay, 0.5f, 2043.8}, Case{kClosedHat, kClosedDecay, 0.0f, 1022.4},
              Case{kClosedHat, kClosedDecay, 1.0f, 4346.4}, Case{kOpenHat, kOpenDecay, 0.5f, 17819.5},
              Case{kOpenHat, kOpenDecay, 0.0f, 4346.4}})
            expectDecayLength<TypeParam>(program, c, 20000);
}

TYPED_TEST(HiHatsThroughHost, AClosedHatCutsARingingOpenHatInEveryKit)
{
    // An open hat, then a closed hat 1000 frames later: the sound ends as the closed hat alone would,
    // 1000 frames later (give or take the two notes' delays of up to 62 frames), long before the
    // open hat would have.
    for (std::int32_t program : kEveryProgram) {
        Scenario both;
        both.setProgram(program).block(1000).noteOn(0, kOpenHat, 127).block(19000).noteOn(0, kClosedHat, 127);
        const SoundExtent cut = soundExtent(renderOnFreshThread<TypeParam>(both));
        const SoundExtent closed = soundExtent(renderHit<TypeParam>(program, {}, kClosedHat, 127, 20000));
        const SoundExtent open = soundExtent(renderHit<TypeParam>(program, {}, kOpenHat, 127, 20000));
        ASSERT_TRUE(closed.sounded());
        EXPECT_NEAR(static_cast<double>(cut.last), static_cast<double>(1000 + closed.last), 62.0)
            << "program " << program;
        EXPECT_GT(open.last, 1000 + closed.last + 1000) << "program " << program;
    }
}

TYPED_TEST(HiHatsThroughHost, BothClosedHatNotesPlayTheSameHat)
{
    for (std::int32_t program : kEveryProgram)
        expectBothNotesPlayTheSameSound<TypeParam>(program, kClosedHat, kOtherClosedHat,
                                                   "program " + std::to_string(program));
}

TYPED_TEST(HiHatsThroughHost, SelectingTheHouseKitSilencesARingingHatAndPlaysTheNextAsANewInstanceWould)
{
    Scenario reselected;
    reselected.block(1000).noteOn(0, kOpenHat, 127).block(1000).setProgram(kHouse);
    const auto silenced = renderOnFreshThread<TypeParam>(reselected);
    ASSERT_TRUE(soundExtent(silenced).sounded());
    EXPECT_LT(soundExtent(silenced).last, 1000);

    // The player is bound again on the way back from another kit; its next hat is the one a fresh
    // instance plays.
    Scenario back;
    back.setProgram(kElektro).setProgram(kHouse).block(9000).noteOn(0, kOpenHat, 127);
    const auto afterKits = renderOnFreshThread<TypeParam>(back);
    const auto fresh = renderHit<TypeParam>(kHouse, {}, kOpenHat, 127, 9000);
    EXPECT_TRUE(soundExtent(fresh).sounded());
    EXPECT_EQ(afterKits.left, fresh.left);
    EXPECT_EQ(afterKits.right, fresh.right);
}

} // namespace
} // namespace korval::testing
