// Bass drum group: the House voice alternation, Elektro runs against single frames and the derived
// values of each precision.
#include "tests/voices/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <vector>

namespace korval::testing {
namespace {

template <typename T> class BassDrumVoices : public DrumEngine {
};
TYPED_TEST_SUITE(BassDrumVoices, Precisions);

TYPED_TEST(BassDrumVoices, HouseHitsPlayVoicesOneZeroOneAndACutVoiceFadesWithinTenMilliseconds)
{
    // Three hits 34 ms apart, well inside the 158 ms a voice lasts at the defaults.
    constexpr std::array<std::int32_t, 3> kHits = {0, 1500, 3000};
    constexpr std::array<std::int32_t, 3> kVelocities = {127, 10, 90};
    constexpr std::int32_t kFadeFrames = 442; // 10 ms at 44.1 kHz, plus the frame the release starts on
    const BassDrum& bass = this->engine->bassDrumGroup();
    std::vector<std::int32_t> voices;
    std::array<std::vector<double>, 2> amplitude;
    std::array<std::vector<double>, 2> pitch;
    std::vector<TypeParam> left;
    std::vector<TypeParam> right;
    this->render(KitModel::House, left, right, 4000, [&](std::int32_t frame) {
        for (std::size_t hit = 0; hit < kHits.size(); ++hit) {
            if (frame == kHits[hit]) {
                this->engine->triggerNote(KitModel::House, 36, kVelocities[hit]);
                voices.push_back(bass.voiceIndex());
                const InstrumentSlot& slot =
                    this->engine->sharedState().velocityTable.slot(bass.voiceIndex());
                EXPECT_FLOAT_EQ(slot.singleLane.velocityFraction,
                                static_cast<float>(kVelocities[hit]) / 127.0f);
            }
        }
        for (std::int32_t k = 0; k < 2; ++k) {
            amplitude[static_cast<std::size_t>(k)].push_back(bass.voiceEnvelope(k).amplitudeDouble());
            pitch[static_cast<std::size_t>(k)].push_back(
                static_cast<double>(bass.voiceEnvelope(k).pitch<TypeParam>()));
        }
    });
    EXPECT_EQ(voices, (std::vector<std::int32_t>{1, 0, 1}));

    // B starts voice 0 at full amplitude while A's voice 1 fades out; C does the same to B and starts
    // voice 1 again from the top of its sweep.
    struct Cut {
        std::int32_t frame;
        std::size_t cutVoice;
        std::size_t newVoice;
    };
    for (const Cut& cut : {Cut{kHits[1], 1, 0}, Cut{kHits[2], 0, 1}}) {
        const auto at = static_cast<std::size_t>(cut.frame);
        EXPECT_EQ(amplitude[cut.newVoice][at], 1.0);
        EXPECT_EQ(pitch[cut.newVoice][at], 1.0);
        EXPECT_EQ(amplitude[cut.cutVoice][at], 1.0) << "the cut voice was still in its sweep";
        EXPECT_GT(amplitude[cut.cutVoice][at + 400], 0.0);
        EXPECT_EQ(amplitude[cut.cutVoice][at + kFadeFrames], 0.0);
    }
    // Between B and C nothing restarts the released voice 1.
    for (std::size_t i = static_cast<std::size_t>(kHits[1]) + kFadeFrames;
         i < static_cast<std::size_t>(kHits[2]); ++i)
        ASSERT_EQ(amplitude[1][i], 0.0) << "frame " << i;
}

template <typename T> class BassDrumElektro : public ::testing::Test {
protected:
    void SetUp() override
    {
        prepareSharedState(shared);
        applyDefaults(single, shared, ParameterOwner::BassDrum);
        applyDefaults(runs, shared, ParameterOwner::BassDrum);
    }

    // The sweep's rate jitter draws from the random sequence, started from the same state for every
    // hit so that both renderings get the same rates.
    void trigger(BassDrum& bass, std::int32_t velocity)
    {
        const std::uint32_t saved = randomState();
        setRandomState(1);
        shared.velocityTable.setVelocity(kBassDrumSlot, velocity);
        bass.triggerBassDrum<KitModel::Elektro>(shared, velocity);
        setRandomState(saved);
    }

    SharedState shared;
    BassDrum single;
    BassDrum runs;
};
TYPED_TEST_SUITE(BassDrumElektro, Precisions);

// Two hits rendered in runs of many lengths, ending on every lane position, give the samples of the
// same hits rendered frame by frame: through the pulse, the sweep and the long ringing after both. The
// runs step the group's frame steps as the engine does; most of them take the held cutoff.
TYPED_TEST(BassDrumElektro, RunsOfAnyLengthGiveTheSamplesOfSingleFrames)
{
    using T = TypeParam;
    constexpr std::int32_t kFrames = 30000;
    constexpr std::int32_t kLengths[] = {1, 2, 3, 5, 7, 64, 255, 256, 13, 4, 6};
    std::vector<T> noise(kMaxRunFrames, T(0));
    std::int32_t secondHit = -1;
    std::int32_t steppedRuns = 0;
    std::vector<T> runLeft(kFrames, T(0));
    std::vector<T> runRight(kFrames, T(0));
    RunInputs<T> in;
    in.noise = noise.data();
    BassDrum& bass = this->runs;
    this->trigger(bass, 120);
    for (std::int32_t frame = 0, k = 0; frame < kFrames; frame += in.count, ++k) {
        if (frame >= kFrames / 2 && secondHit < 0) {
            secondHit = frame;
            this->trigger(bass, 40);
        }
        in.count = std::min(kLengths[k % std::size(kLengths)], kFrames - frame);
        auto steps = bass.template frameSteps<KitModel::Elektro>(this->shared, in);
        stepFrames(in.count, steps);
        bass.template renderBassDrumRun<KitModel::Elektro>(this->shared, in, steps, runLeft.data() + frame,
                                                           runRight.data() + frame);
        steppedRuns += steps.held ? 1 : 0;
    }
    EXPECT_GT(steppedRuns, 100);
    std::vector<T> left;
    this->trigger(this->single, 120);
    for (std::int32_t frame = 0; frame < kFrames; ++frame) {
        if (frame == secondHit)
            this->trigger(this->single, 40);
        StereoMix<T> mix;
        this->single.template renderBassDrum<KitModel::Elektro>(this->shared, T(0), mix);
        left.push_back(mix.left);
        ASSERT_EQ(mix.right, runRight[static_cast<std::size_t>(frame)]) << "frame " << frame;
    }
    EXPECT_EQ(left, runLeft);
    EXPECT_GT(peakBetween(left, 0, static_cast<std::size_t>(secondHit)), 0.1);
    EXPECT_GT(peakBetween(left, static_cast<std::size_t>(secondHit + 10000), left.size()), 0.0);
}

TEST_F(DrumEngine, BassDrumConstantsOfEachPrecision)
{
    // At Pitch 0.5 the base frequency is the constant itself: 490/9 Hz, rounded to each precision.
    const BassDrum& bass = engine->bassDrumGroup();
    EXPECT_EQ(bass.derived<float>().baseFrequency, 54.444443f);
    EXPECT_EQ(bass.derived<double>().baseFrequency, 54.44444444444444);
    engine->setParameter(1, 0.3f);
    EXPECT_EQ(bass.derived<float>().gainRight, 1.0f - (1.0f - 0.3f) * (1.0f - 0.3f));
    EXPECT_EQ(bass.derived<double>().gainRight,
              1.0 - (1.0 - static_cast<double>(0.3f)) * (1.0 - static_cast<double>(0.3f)));
}

} // namespace
} // namespace korval::testing
