// The crash and ride inside the voice engine: stage and fade lengths, independence of the two cymbals,
// restarts, the ride's sweep band and the derived parameter values, in both precisions.
#include "dsp/BandPassFilter.h"
#include "dsp/DecayRateCurve.h"
#include "tests/voices/EngineTestSupport.h"
#include "voices/BlockSteps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>
#include <type_traits>
#include <vector>

namespace korval::testing {
namespace {

template <typename T> class CymbalsInEngine : public ::testing::Test {
};
TYPED_TEST_SUITE(CymbalsInEngine, Precisions);

// The recording lookupAllButMissing pretends the module does not carry.
std::string_view missingRecording;

RecordingView lookupAllButMissing(std::string_view type, std::string_view name)
{
    return name == missingRecording ? RecordingView{} : findRecording(type, name);
}

// Steps of a full envelope ramp of time t at 44.1 kHz, before jitter.
double rampFrames(double t)
{
    return 1.0 / timeToRate(t, 100.0 / 44100.0);
}

TYPED_TEST(CymbalsInEngine, StagesAndFadesLastAsTheDecayValuesSay)
{
    using T = TypeParam;
    // What a probe counts: frames (after the trigger's frame) on which a part of the cymbal was still
    // running when the frame began.
    using Count = std::function<bool(const VoiceEngine&)>;
    const Count crashSweep = [](const VoiceEngine& e) {
        return e.cymbalsGroup().crashStages().stage() == PitchDecayEnvelope::kSweep;
    };
    const Count crashDecay = [](const VoiceEngine& e) {
        return e.cymbalsGroup().crashStages().stage() == PitchDecayEnvelope::kDecay;
    };
    const Count crashLowBand = [](const VoiceEngine& e) {
        return e.cymbalsGroup().crashLowBandEnvelope().outputDouble() > 0.0;
    };
    const Count rideSweep = [](const VoiceEngine& e) {
        return e.cymbalsGroup().rideStages().stage() == PitchDecayEnvelope::kSweep;
    };
    const Count rideDecay = [](const VoiceEngine& e) {
        return e.cymbalsGroup().rideStages().stage() == PitchDecayEnvelope::kDecay;
    };
    const Count rideTopBand = [](const VoiceEngine& e) {
        return e.cymbalsGroup().rideTopBandEnvelope().outputDouble() > 0.0;
    };
    const Count crashFade = [](const VoiceEngine& e) {
        return e.cymbalsGroup().crashSamplePlayer().template lane<T>().level > T(0);
    };
    const Count rideFade = [](const VoiceEngine& e) {
        return e.cymbalsGroup().rideSamplePlayer().template lane<T>().level > T(0);
    };
    // House: fade factor 1 + 8 (1 - d)^2 over the 32420-sample crash and the 32608-sample ride, at
    // 44100 / 32000 output frames per sample: 3 at the default (about 14893 and 14980 frames), 9 at
    // Decay 0 (a ninth of the recording), 1 at Decay 1 (the whole recording, 44679 frames for the
    // crash). Elektro and Classic at the default: crash stages of time 0.35 and 0.4 (about 13237 and
    // 24137 frames) with a 250 Hz envelope of time 0.35; ride stages 0.275 and 0.4 (5674 and 24137)
    // with a top envelope of time 0.175 (2044).
    constexpr double kFramesPerSample = 44100.0 / 32000.0;
    struct Case {
        KitModel kit;
        std::int32_t note;
        float decay;
        const Count* count;
        double frames;
    };
    std::vector<Case> cases = {
        {KitModel::House, kCrashNote, 0.5f, &crashFade, 32420.0 / 3.0 * kFramesPerSample},
        {KitModel::House, kCrashNote, 0.0f, &crashFade, 32420.0 / 9.0 * kFramesPerSample},
        {KitModel::House, kCrashNote, 1.0f, &crashFade, 32420.0 * kFramesPerSample},
        {KitModel::House, kRideNote, 0.5f, &rideFade, 32608.0 / 3.0 * kFramesPerSample},
    };
    for (KitModel kit : {KitModel::Elektro, KitModel::Classic}) {
        cases.push_back({kit, kCrashNote, 0.5f, &crashSweep, rampFrames(0.35)});
        cases.push_back({kit, kCrashNote, 0.5f, &crashDecay, rampFrames(0.4)});
        cases.push_back({kit, kCrashNote, 0.5f, &crashLowBand, rampFrames(0.35)});
        cases.push_back({kit, kRideNote, 0.5f, &rideSweep, rampFrames(0.275)});
        cases.push_back({kit, kRideNote, 0.5f, &rideDecay, rampFrames(0.4)});
        cases.push_back({kit, kRideNote, 0.5f, &rideTopBand, rampFrames(0.175)});
    }
    for (std::size_t n = 0; n < cases.size(); ++n) {
        const Case& c = cases[n];
        const std::int32_t decayIndex = c.note == kCrashNote ? kCrashDecayIndex : kRideDecayIndex;
        std::int32_t frames = 0;
        renderEngine<T>(c.kit, 46000, {{0, c.note}}, {{decayIndex, c.decay}},
                        [&](const VoiceEngine& engine, std::int32_t frame) {
                            if (frame > 0 && (*c.count)(engine))
                                ++frames;
                        });
        // The jitter shortens a ramp by at most 0.025 %; single-precision ramps and read positions
        // drift a little more.
        EXPECT_NEAR(frames, c.frames, 2.0 + 0.001 * c.frames) << "case " << n;
    }
}

TYPED_TEST(CymbalsInEngine, AMissingRecordingLeavesTheEngineSilent)
{
    using T = TypeParam;
    // Initialisation stops at the recording it cannot find; the engine then ignores notes and writes
    // zeros rather than play a player that was never bound.
    for (const char* missing : {"crash", "ride", "hihats909"}) {
        missingRecording = missing;
        VoiceEngine engine;
        EXPECT_FALSE(engine.initEngine(lookupAllButMissing)) << missing;
        EXPECT_FALSE(engine.isReady());
        engine.setSampleRate(44100.0f);
        std::vector<T> left(256, T(1));
        std::vector<T> right(256, T(1));
        processBlock(engine, KitModel::House, left.data(), right.data(), 256, [&](std::int32_t frame) {
            if (frame == 0)
                for (std::int32_t note : {kClosedHatNote, kOpenHatNote, kCrashNote, kRideNote})
                    engine.triggerNote(KitModel::House, note, 127);
        });
        EXPECT_EQ(left, std::vector<T>(256, T(0))) << missing;
        EXPECT_EQ(right, std::vector<T>(256, T(0))) << missing;
    }
}

TYPED_TEST(CymbalsInEngine, CrashAndRideNeverCutEachOther)
{
    using T = TypeParam;
    // The crash panned hard left and the ride hard right, so each channel carries one cymbal. Striking
    // the other cymbal at frame 2000 (against the same random draws without it) leaves the first
    // one's channel as it was, sample for sample; in the House kit too, since the bus high-pass treats
    // its two channels apart.
    constexpr std::int32_t kSecond = 2000;
    constexpr std::int32_t kFrames = 12000;
    const std::vector<std::pair<std::int32_t, float>> pans = {{kCrashPanIndex, 0.0f}, {kRidePanIndex, 1.0f}};
    for (KitModel kit : kEveryKit) {
        const auto both = renderEngine<T>(kit, kFrames, {{0, kCrashNote}, {kSecond, kRideNote}}, pans);
        const auto crashAlone = renderEngine<T>(
            kit, kFrames, {{0, kCrashNote}, {kSecond, 0, 127, triggerDraws(kit, kRideNote)}}, pans);
        ASSERT_GT(peakBetween(both.right, kSecond, kFrames), 0.0);
        ASSERT_GT(peakBetween(crashAlone.left, kSecond, kFrames), 0.0);
        EXPECT_EQ(both.left, crashAlone.left) << "kit " << static_cast<int>(kit);

        const auto reverse = renderEngine<T>(kit, kFrames, {{0, kRideNote}, {kSecond, kCrashNote}}, pans);
        const auto rideAlone = renderEngine<T>(
            kit, kFrames, {{0, kRideNote}, {kSecond, 0, 127, triggerDraws(kit, kCrashNote)}}, pans);
        ASSERT_GT(peakBetween(reverse.left, kSecond, kFrames), 0.0);
        ASSERT_GT(peakBetween(rideAlone.right, kSecond, kFrames), 0.0);
        EXPECT_EQ(reverse.right, rideAlone.right) << "kit " << static_cast<int>(kit);
    }
}

TYPED_TEST(CymbalsInEngine, ASecondStrikeRestartsTheCymbalWithItsNewVelocity)
{
    using T = TypeParam;
    // A soft strike at frame 3000 over a loud one, against the soft strike alone with the same random
    // draws: from the second strike on only it is heard (in the House kit once the bus high-pass has
    // rung out what the first strike fed it).
    constexpr std::int32_t kSecond = 3000;
    constexpr std::int32_t kFrames = 9000;
    for (KitModel kit : kEveryKit) {
        for (std::int32_t note : {kCrashNote, kRideNote}) {
            const auto both = renderEngine<T>(kit, kFrames, {{0, note, 127}, {kSecond, note, 40}});
            const auto alone =
                renderEngine<T>(kit, kFrames, {{0, 0, 127, triggerDraws(kit, note)}, {kSecond, note, 40}});
            const std::int32_t from = kit == KitModel::House ? kSecond + 1000 : kSecond;
            ASSERT_GT(peakBetween(alone.left, from, kFrames), 0.0);
            EXPECT_TRUE(identicalBetween(both.left, alone.left, from, kFrames))
                << "kit " << static_cast<int>(kit) << " note " << note;
        }
    }
}

TYPED_TEST(CymbalsInEngine, RideSweepBandGlidesFromTwiceTheSweepFrequencyHeldAtHalfTheSampleRate)
{
    using T = TypeParam;
    // The sweep band's coefficients on the trigger's frame (pitch output 1) and after the first stage
    // (pitch output 0) against a band-pass run at the expected centre. At Tune 1 the start, 28284 Hz,
    // lies above half the sample rate and is held there.
    struct Case {
        float tune;
        double start;
        double end;
    };
    for (KitModel kit : {KitModel::Elektro, KitModel::Classic}) {
        for (const Case& c : {Case{0.0f, 14142.1356, 7071.0678}, Case{0.5f, 20000.0, 10000.0},
                              Case{1.0f, 22050.0, 14142.1356}}) {
            std::vector<BandPassFilterLane<T>> seen;
            renderEngine<T>(kit, 7000, {{0, kRideNote}}, {{kRideTuneIndex, c.tune}},
                            [&](const VoiceEngine& engine, std::int32_t frame) {
                                if (frame == 1 || frame == 6999)
                                    seen.push_back(engine.cymbalsGroup().rideSweepBand().template lane<T>());
                            });
            ASSERT_EQ(seen.size(), 2u);
            const auto engine = freshEngine();
            const SharedState& shared = engine->sharedState();
            for (std::size_t n = 0; n < 2; ++n) {
                BandPassFilter reference;
                const T centre = static_cast<T>(n == 0 ? c.start : c.end);
                bandPass(reference, T(0), centre, T(0.02), shared.values<T>(), shared.trigTable);
                const BandPassFilterLane<T>& expected = reference.lane<T>();
                EXPECT_EQ(seen[n].g, expected.g) << "tune " << c.tune << (n == 0 ? " start" : " end");
                EXPECT_EQ(seen[n].a1, expected.a1) << "tune " << c.tune << (n == 0 ? " start" : " end");
                EXPECT_EQ(seen[n].a2, expected.a2) << "tune " << c.tune << (n == 0 ? " start" : " end");
            }
        }
    }
}

TYPED_TEST(CymbalsInEngine, LevelPanAndTuneGiveTheirGainsRatesAndFrequencies)
{
    using T = TypeParam;
    struct Case {
        float u;
        double levelGain;
        double gainLeft;
        double gainRight;
        double halfOctaves; // ExpTable(u - 0.5)
        double octaves;     // ExpTable(2u - 1)
        double twoOctaves;  // ExpTable(4u - 2)
    };
    for (const Case& c :
         {Case{0.0f, 0.0, 1.0, 0.0, 0.70710678, 0.5, 0.25}, Case{0.5f, 0.25, 0.75, 0.75, 1.0, 1.0, 1.0},
          Case{1.0f, 1.0, 0.0, 1.0, 1.41421356, 2.0, 4.0}}) {
        const auto engine = freshEngine({{kCrashLevelIndex, c.u},
                                         {kCrashPanIndex, c.u},
                                         {kCrashTuneIndex, c.u},
                                         {kRideLevelIndex, c.u},
                                         {kRidePanIndex, c.u},
                                         {kRideTuneIndex, c.u}});
        const CrashLane<T>& crash = engine->cymbalsGroup().template crashValues<T>();
        const RideLane<T>& ride = engine->cymbalsGroup().template rideValues<T>();
        for (const auto* gains : {&crash.levelGain, &ride.levelGain})
            EXPECT_NEAR(*gains, c.levelGain, 1e-7) << "u " << c.u;
        EXPECT_NEAR(crash.gainLeft, c.gainLeft, 1e-7) << "u " << c.u;
        EXPECT_NEAR(crash.gainRight, c.gainRight, 1e-7) << "u " << c.u;
        EXPECT_NEAR(ride.gainLeft, c.gainLeft, 1e-7) << "u " << c.u;
        EXPECT_NEAR(ride.gainRight, c.gainRight, 1e-7) << "u " << c.u;
        EXPECT_NEAR(crash.rateFactor, c.halfOctaves, 1e-6) << "u " << c.u;
        EXPECT_NEAR(ride.rateFactor, c.halfOctaves, 1e-6) << "u " << c.u;
        // Crash mid 2500 .. 10000 Hz and high 5000 .. 20000 Hz.
        EXPECT_NEAR(crash.midFrequency, 5000.0 * c.octaves, 0.01) << "u " << c.u;
        EXPECT_NEAR(crash.highFrequency, 10000.0 * c.octaves, 0.02) << "u " << c.u;
        // Ride top 8485 .. 16971 Hz, sweep 7071 .. 14142 Hz, low 2500 .. 10000 Hz (Elektro) and
        // 1250 .. 20000 Hz (Classic).
        EXPECT_NEAR(ride.topFrequency, 12000.0 * c.halfOctaves, 0.02) << "u " << c.u;
        EXPECT_NEAR(ride.sweepFrequency, 10000.0 * c.halfOctaves, 0.02) << "u " << c.u;
        EXPECT_NEAR(ride.elektroLowFrequency, 5000.0 * c.octaves, 0.01) << "u " << c.u;
        EXPECT_NEAR(ride.classicLowFrequency, 5000.0 * c.twoOctaves, 0.02) << "u " << c.u;
    }
}

} // namespace
} // namespace korval::testing
