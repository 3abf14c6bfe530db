// Toms group: the overtone ratio, the Decay gain and the Elektro resonators that keep ringing.
#include "tests/voices/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace korval::testing {
namespace {

TEST_F(DrumEngine, TomOvertoneRatioIsTwoToTheTwoThirdsInEachPrecision)
{
    const Toms& toms = engine->tomsGroup();
    const ExpTable& table = engine->sharedState().expTable;
    EXPECT_EQ(toms.derived<float>().overtoneRatio, table.lookup(0.66666664f));
    EXPECT_EQ(toms.derived<double>().overtoneRatio, table.lookup(0.66666664));
    EXPECT_NEAR(toms.derived<float>().overtoneRatio, 1.5874f, 1e-4f);
    EXPECT_NEAR(toms.derived<double>().overtoneRatio, 1.5874, 1e-4);
}

TEST_F(DrumEngine, TomDecayGainRunsFromThreeEighthsToAQuarter)
{
    const Toms& toms = engine->tomsGroup();
    engine->setParameter(15, 0.0f);
    engine->setParameter(19, 1.0f);
    EXPECT_EQ(toms.derived<float>().decayGain[0], 0.375f);
    EXPECT_EQ(toms.derived<double>().decayGain[1], 0.25);
}

template <typename T> class TomsRinging : public DrumEngine {
};
TYPED_TEST_SUITE(TomsRinging, Precisions);

TYPED_TEST(TomsRinging, ElektroSecondHitAddsToTheRingingFilter)
{
    // The Elektro resonator is linear and is not cleared on a hit: two hits sound as the sum of each
    // hit alone, up to the rounding of a filter with a Q of 24.5 (a few 1e-5 of the peak in single
    // precision). A filter cleared by the second hit would miss the first hit's ringing altogether.
    auto play = [&](std::vector<std::int32_t> hits) {
        this->SetUp();
        std::vector<TypeParam> left;
        std::vector<TypeParam> right;
        this->render(KitModel::Elektro, left, right, 4000, [&](std::int32_t frame) {
            for (std::int32_t hit : hits)
                if (frame == hit)
                    this->engine->triggerNote(KitModel::Elektro, 41, 100);
        });
        return left;
    };
    const auto both = play({0, 700});
    const auto first = play({0});
    const auto second = play({700});
    double peak = 0.0;
    double deviation = 0.0;
    for (std::size_t i = 0; i < both.size(); ++i) {
        peak = std::fmax(peak, std::fabs(static_cast<double>(both[i])));
        deviation = std::fmax(
            deviation, std::fabs(static_cast<double>(both[i]) - static_cast<double>(first[i] + second[i])));
    }
    ASSERT_GT(peak, 0.0);
    EXPECT_LT(deviation / peak, 1e-3);
    EXPECT_NE(static_cast<double>(first[699]), 0.0) << "the first hit still rings at the second";
}

} // namespace
} // namespace korval::testing
