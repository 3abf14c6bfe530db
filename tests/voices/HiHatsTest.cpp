// The hi-hats inside the voice engine: the House player's fades, the choke between closed and open
// hats in every kit, and the derived parameter values, in both precisions.
#include "tests/voices/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace korval::testing {
namespace {

template <typename T> class HiHatsInEngine : public ::testing::Test {
};
TYPED_TEST_SUITE(HiHatsInEngine, Precisions);

TYPED_TEST(HiHatsInEngine, HouseHatFadesOutAfterItsPartDividedByTheFadeFactor)
{
    using T = TypeParam;
    // Output frames per source sample at 44.1 kHz: 44100 / 32000. The closed part is 6633 samples long,
    // the open part 24507 (its fade is scaled to 24508); decay amount a = Decay^2 gives fade factors
    // 5 - 8a + 4a^4 (closed) and 7 - 12a + 6a^4 (open), and Tune u plays the recording
    // ExpTable(u - 0.5) times faster.
    constexpr double kFramesPerSample = 44100.0 / 32000.0;
    struct Case {
        std::int32_t note;
        float decay;
        float tune;
        double frames;
    };
    for (const Case& c : {
             Case{kClosedHatNote, 0.5f, 0.5f, 6633.0 / 3.015625 * kFramesPerSample}, // about 3031
             Case{kClosedHatNote, 0.0f, 0.5f, 6633.0 / 5.0 * kFramesPerSample},      // 1828
             Case{kClosedHatNote, 1.0f, 0.5f, 6633.0 * kFramesPerSample},            // the whole part
             Case{kClosedHatNote, 0.5f, 1.0f, 6633.0 / 3.015625 * kFramesPerSample / 1.4142136},
             Case{kOpenHatNote, 0.5f, 0.5f, 24508.0 / 4.0234375 * kFramesPerSample}, // about 8395
             Case{kOpenHatNote, 0.0f, 0.5f, 24508.0 / 7.0 * kFramesPerSample},       // 4825
             Case{kOpenHatNote, 1.0f, 0.5f, 24507.0 * kFramesPerSample},             // ends with the part
         }) {
        const std::int32_t decayIndex = c.note == kOpenHatNote ? kOpenHatDecayIndex : kClosedHatDecayIndex;
        std::int32_t sounding = 0;
        renderEngine<T>(KitModel::House, 40000, {{0, c.note}},
                        {{decayIndex, c.decay}, {kHatTuneIndex, c.tune}},
                        [&](const VoiceEngine& engine, std::int32_t) {
                            if (engine.hiHatsGroup().player().template lane<T>().level > T(0))
                                ++sounding;
                        });
        // The count is the number of steps that left the level above 0. Over a long part the
        // single-precision read position drifts by up to a tenth of a percent.
        EXPECT_NEAR(sounding, c.frames, std::max(1.5, 0.001 * c.frames))
            << "note " << c.note << " decay " << c.decay << " tune " << c.tune;
    }
}

TYPED_TEST(HiHatsInEngine, EachHatNoteCutsTheSoundingHatAtOnceInEveryKit)
{
    using T = TypeParam;
    // A second hat at frame 600, while the first still sounds, against the second hat alone with the
    // same random draws: from frame 600 on nothing of the first hat may be left. In the House kit the
    // cymbal bus's high-pass still rings out what the first hat fed it, by a factor 0.958 per frame,
    // until that has sunk below the last bit of the samples.
    constexpr std::int32_t kCut = 600;
    constexpr std::int32_t kFrames = 8000;
    struct Case {
        std::int32_t first;
        std::int32_t second;
    };
    for (KitModel kit : kEveryKit) {
        for (const Case& c : {Case{kOpenHatNote, kClosedHatNote}, Case{kClosedHatNote, kOpenHatNote},
                              Case{kClosedHatNote, kOtherClosedHatNote}, Case{kOpenHatNote, kOpenHatNote}}) {
            const auto both = renderEngine<T>(kit, kFrames, {{0, c.first}, {kCut, c.second}});
            const auto alone =
                renderEngine<T>(kit, kFrames, {{0, 0, 127, triggerDraws(kit, c.first)}, {kCut, c.second}});
            const std::int32_t from = kit == KitModel::House ? kCut + 1000 : kCut;
            ASSERT_GT(peakBetween(both.left, 0, kCut), 0.0);
            ASSERT_GT(peakBetween(alone.left, from, kFrames), 0.0);
            EXPECT_TRUE(identicalBetween(both.left, alone.left, from, kFrames))
                << "kit " << static_cast<int>(kit) << " notes " << c.first << ", " << c.second;
        }
    }
}

TYPED_TEST(HiHatsInEngine, LevelPanAndTuneGiveTheirGainsRatesAndFrequencies)
{
    using T = TypeParam;
    struct Case {
        float u;
        double levelGain;
        double gainLeft;
        double gainRight;
        double rateFactor;
    };
    for (const Case& c : {Case{0.0f, 0.0, 1.0, 0.0, 0.70710678}, Case{0.5f, 0.25, 0.75, 0.75, 1.0},
                          Case{1.0f, 1.0, 0.0, 1.0, 1.41421356}}) {
        const auto engine = freshEngine({{kHatLevelIndex, c.u}, {kHatPanIndex, c.u}, {kHatTuneIndex, c.u}});
        const HiHatsLane<T>& values = engine->hiHatsGroup().template derived<T>();
        EXPECT_NEAR(values.levelGain, c.levelGain, 1e-7) << "u " << c.u;
        // The Classic noise hats at half the gain of the Elektro ones.
        EXPECT_NEAR(values.classicLevelGain, 0.5 * c.levelGain, 1e-7) << "u " << c.u;
        EXPECT_NEAR(values.gainLeft, c.gainLeft, 1e-7) << "u " << c.u;
        EXPECT_NEAR(values.gainRight, c.gainRight, 1e-7) << "u " << c.u;
        EXPECT_NEAR(values.rateFactor, c.rateFactor, 1e-6) << "u " << c.u;
        // 7796 .. 15592 Hz, 11025 Hz at the default.
        EXPECT_NEAR(values.filterFrequency, 11025.0 * c.rateFactor, 0.02) << "u " << c.u;
    }
}

} // namespace
} // namespace korval::testing
