// What the hats, crash and ride share on their way into the mix, played through the module in each kit
// and both precisions: the squared velocity, level and pan, which parameters act on a sounding cymbal,
// and the House kit's high-passed cymbal bus.
#include "tests/host/HitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace korval::testing {
namespace {

// Parameter indices of one instrument.
struct Instrument {
    std::int32_t note;
    std::int32_t level;
    std::int32_t pan;
    std::int32_t tune;
    std::int32_t decay;
};
constexpr Instrument kInstruments[] = {
    {kClosedHat, 34, 35, 36, 37},
    {kOpenHat, 34, 35, 36, 38},
    {kCrash, 39, 40, 41, 42},
    {kRide, 43, 44, 45, 46},
};

template <typename T> class CymbalMixThroughHost : public ::testing::Test {
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(CymbalMixThroughHost, Precisions);

TYPED_TEST(CymbalMixThroughHost, VelocityScalesEveryCymbalByItsSquareInEveryKit)
{
    constexpr double kScale = (64.0 / 127.0) * (64.0 / 127.0);
    for (std::int32_t program : kEveryProgram) {
        for (const Instrument& instrument : kInstruments) {
            const auto soft = renderHit<TypeParam>(program, {}, instrument.note, 64, 6000);
            const auto loud = renderHit<TypeParam>(program, {}, instrument.note, 127, 6000);
            ASSERT_GT(peakOf(loud.left), 0.0);
            EXPECT_LT(relativeDeviation(soft.left, loud.left, kScale), 1e-5)
                << "program " << program << " note " << instrument.note;
        }
    }
}

TYPED_TEST(CymbalMixThroughHost, LevelZeroSilencesAndPanSendsToOneSide)
{
    for (std::int32_t program : kEveryProgram)
        for (const Instrument& instrument : kInstruments)
            expectLevelZeroSilencesAndPanSendsToOneSide<TypeParam>(
                program, instrument.level, instrument.pan, instrument.note, 3000,
                "program " + std::to_string(program) + " note " + std::to_string(instrument.note));
}

TYPED_TEST(CymbalMixThroughHost, DecayIsReadAtTheStrikeWhileTuneActsOnTheSoundingCymbalAtOnce)
{
    // The strike 1000 frames before the change, so every cymbal is still sounding when it comes. A
    // changed Decay leaves it as it was; a changed Tune moves its playback rate (House) or its band
    // centres (Elektro, Classic).
    for (std::int32_t program : kEveryProgram) {
        for (const Instrument& instrument : kInstruments) {
            const auto played = [&](std::int32_t index, float value) {
                Scenario scenario;
                scenario.setProgram(program).block(1000).noteOn(0, instrument.note, 127).block(3000);
                if (index >= 0)
                    scenario.setParameter(index, value);
                return renderOnFreshThread<TypeParam>(scenario);
            };
            const auto unchanged = played(-1, 0.0f);
            ASSERT_GT(peakOf(unchanged.left), 0.0);
            EXPECT_EQ(firstDifference(played(instrument.decay, 0.0f), unchanged), -1)
                << "program " << program << " note " << instrument.note;
            // From the first frame after the change; a House hat may read a zero byte of its recording
            // on that frame, so the change shows a frame or two later.
            const std::ptrdiff_t tuned = firstDifference(played(instrument.tune, 0.8f), unchanged);
            EXPECT_GE(tuned, 1000) << "program " << program << " note " << instrument.note;
            EXPECT_LE(tuned, 1003) << "program " << program << " note " << instrument.note;
        }
    }
}

TYPED_TEST(CymbalMixThroughHost, OnlyTheHouseKitRingsTheCymbalsOutThroughTheBusHighPass)
{
    // When a House cymbal falls silent, the 300 Hz one-pole high-pass of the cymbal bus rings out
    // alone: each sample is the last one times its pole, 0.958158 at 44.1 kHz, until the tail is
    // flushed to exact zeros. The Elektro and Classic cymbals go straight into the mix and stop with
    // their envelopes.
    constexpr double kPole = 0.958158;
    for (std::int32_t program : kEveryProgram) {
        for (const Instrument& instrument : kInstruments) {
            const auto out = renderHit<TypeParam>(program, {}, instrument.note, 127, 40000);
            const SoundExtent extent = soundExtent(out);
            ASSERT_TRUE(extent.sounded());
            ASSERT_LT(extent.last, 39000) << "program " << program << " note " << instrument.note;
            double largestDeparture = 0.0;
            for (std::ptrdiff_t i = extent.last - 200; i < extent.last; ++i) {
                const auto n = static_cast<std::size_t>(i);
                const double ratio = static_cast<double>(out.left[n + 1]) / static_cast<double>(out.left[n]);
                largestDeparture = std::fmax(largestDeparture, std::fabs(ratio - kPole));
            }
            if (program == kHouse)
                EXPECT_LT(largestDeparture, 1e-5) << "note " << instrument.note;
            else
                EXPECT_GT(largestDeparture, 0.01) << "program " << program << " note " << instrument.note;
        }
    }
}

} // namespace
} // namespace korval::testing
