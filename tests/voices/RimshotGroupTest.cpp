#include "voices/RimshotGroup.h"

#include "dsp/BandPassFilter.h"
#include "dsp/WaveTable.h"
#include "tests/voices/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace korval {
namespace {

using testing::forEachKit;
using testing::kitName;
using testing::renderLeft;

template <typename T> class RimshotGroupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::prepareSharedState(shared);
        ASSERT_TRUE(shapedSine.allocate(4096));
        shapedSine.fillShapedSine();
        shapedSine.setSampleRate(testing::kTestSampleRate);
        group = freshGroup();
    }

    // A group as a fresh engine holds it: oscillators bound, default parameters, low-pass set up.
    RimshotGroup freshGroup()
    {
        RimshotGroup fresh;
        fresh.bindOscillators(shapedSine);
        testing::applyDefaults(fresh, shared, ParameterOwner::Rimshot);
        fresh.setSampleRate(shared);
        return fresh;
    }

    void setParameter(RimshotGroup& target, std::int32_t index, float u)
    {
        testing::setGroupParameter(target, shared, index, u);
    }

    // Frames of the kit's note-37 instrument, rendered without a trigger.
    template <KitModel Kit> std::vector<T> render(RimshotGroup& target, std::int32_t frames)
    {
        return renderLeft<Kit, T>(shared, frames, [&](const SharedState& state, T w, StereoMix<T>& mix) {
            target.template renderRim<Kit>(state, w, mix);
        });
    }

    // One hit at `velocity`, then `frames` frames.
    template <KitModel Kit>
    std::vector<T> hit(RimshotGroup& target, std::int32_t velocity, std::int32_t frames)
    {
        shared.velocityTable.setVelocity(kRimSlot, velocity);
        target.template triggerRim<Kit>(shared, velocity);
        return render<Kit>(target, frames);
    }

    SharedState shared;
    WaveTable shapedSine;
    RimshotGroup group;
};
TYPED_TEST_SUITE(RimshotGroupTest, testing::Precisions);

TYPED_TEST(RimshotGroupTest, DerivedValuesFollowLevelAndPan)
{
    using T = TypeParam;
    struct Case {
        std::int32_t index;
        float u;
        double first, second, third; // level: u, u^2, 2u^2; pan: left, right
    };
    const std::vector<Case> cases = {
        {kRimLevelIndex, 0.5f, 0.5, 0.25, 0.5}, {kRimLevelIndex, 1.0f, 1.0, 1.0, 2.0},
        {kRimLevelIndex, 0.0f, 0.0, 0.0, 0.0},  {kRimPanIndex, 0.0f, 1.0, 0.0, 0.0},
        {kRimPanIndex, 0.5f, 0.75, 0.75, 0.0},  {kRimPanIndex, 1.0f, 0.0, 1.0, 0.0},
        {kRimPanIndex, 0.3f, 0.91, 0.51, 0.0}};
    for (const Case& c : cases) {
        this->setParameter(this->group, c.index, c.u);
        const RimshotGroupLane<T>& lane = this->group.template derived<T>();
        // The double copy is formed from the single-precision u widened.
        const double tolerance = 1e-7;
        if (c.index == kRimLevelIndex) {
            EXPECT_NEAR(lane.rimLevel, c.first, tolerance) << c.u;
            EXPECT_NEAR(lane.rimLevelSquared, c.second, tolerance) << c.u;
            EXPECT_NEAR(lane.rimLevelScratch, c.third, tolerance) << c.u;
        } else {
            EXPECT_NEAR(lane.rimGainLeft, c.first, tolerance) << c.u;
            EXPECT_NEAR(lane.rimGainRight, c.second, tolerance) << c.u;
        }
    }
}

// Gated models do nothing before a hit: exact zeros, and no draw beyond the frame's noise value.
TYPED_TEST(RimshotGroupTest, EachModelIsSilentAndDrawsNothingUntilTriggered)
{
    using T = TypeParam;
    forEachKit([&]<KitModel Kit>() {
        const std::uint32_t before = randomState();
        const std::vector<T> left = this->template render<Kit>(this->group, 256);
        EXPECT_EQ(testing::soundEnd(left), 0u) << kitName(Kit);
        EXPECT_EQ(testing::drawsBetween(before, randomState(), 1000), 256) << kitName(Kit);
    });
}

// At Level 0.5 the rimshot lasts about 10.8 ms, the cowbell about 143 ms and the scratch about 30 ms;
// each model is cut the frame its gating envelope reaches 0.
TYPED_TEST(RimshotGroupTest, EachModelStopsWhenItsGatingEnvelopeEnds)
{
    std::vector<std::size_t> ends;
    forEachKit([&]<KitModel Kit>() {
        RimshotGroup target = this->freshGroup();
        ends.push_back(testing::soundEnd(this->template hit<Kit>(target, 127, 8000)));
    });
    EXPECT_NEAR(static_cast<double>(ends[0]), 478.0, 2.0) << "House";
    EXPECT_NEAR(static_cast<double>(ends[1]), 6327.0, 3.0) << "Elektro";
    EXPECT_NEAR(static_cast<double>(ends[2]), 1317.0, 3.0) << "Classic";
}

// The House rimshot draws one value for its high-pass resonance every frame it sounds, after the
// frame's noise value; the other models draw only at the trigger (two jitter draws per envelope).
TYPED_TEST(RimshotGroupTest, OnlyTheRimshotDrawsWhileItSounds)
{
    using T = TypeParam;
    struct Case {
        std::int32_t draws; // expected draws over 2000 frames after the trigger's own draws
    };
    std::vector<std::int32_t> counted;
    std::vector<std::size_t> lengths;
    forEachKit([&]<KitModel Kit>() {
        RimshotGroup target = this->freshGroup();
        this->shared.velocityTable.setVelocity(kRimSlot, 100);
        target.template triggerRim<Kit>(this->shared, 100);
        const std::uint32_t before = randomState();
        const std::vector<T> left = this->template render<Kit>(target, 2000);
        counted.push_back(testing::drawsBetween(before, randomState(), 5000));
        lengths.push_back(testing::soundEnd(left));
    });
    EXPECT_EQ(counted[0], 2000 + static_cast<std::int32_t>(lengths[0])) << "House";
    EXPECT_EQ(counted[1], 2000) << "Elektro";
    EXPECT_EQ(counted[2], 2000) << "Classic";
}

// The cowbell's first frame is the band-pass's first response to the bank's pair output, +1 while
// both squares start high, under the envelope's start value 1 + 0.5 and the squared Level 0.25.
TYPED_TEST(RimshotGroupTest, CowbellStartsFromTheBanksPairOutput)
{
    using T = TypeParam;
    const std::vector<T> left = this->template hit<KitModel::Elektro>(this->group, 127, 4);
    BandPassFilter reference;
    const EngineValues<T>& values = this->shared.template values<T>();
    T expected = T(0);
    if constexpr (std::is_same_v<T, float>)
        expected = reference.process(1.0f, 1250.0f, 1.0f, values.invSampleRate, values.halfSampleRate,
                                     this->shared.trigTable);
    else
        expected = reference.processDouble(1.0, 1250.0, 1.0, values.invSampleRate, values.halfSampleRate,
                                           this->shared.trigTable);
    const T v2 = this->shared.velocityTable.slot(kRimSlot).template lane<T>().velocitySquared;
    // Pan 0.5 sends 0.75 of the mono sample to the left.
    EXPECT_EQ(left[0], (T(1) * T(0.5) + T(1)) * expected * T(0.25) * v2 * T(0.75));
}

// The cowbell and the scratch follow the squared velocity: every sample of a hit at 64 is (64/127)^2
// of the same hit at 127.
TYPED_TEST(RimshotGroupTest, CowbellAndScratchScaleWithTheSquaredVelocity)
{
    using T = TypeParam;
    const double ratio = (64.0 / 127.0) * (64.0 / 127.0);
    const double tolerance = std::is_same_v<T, float> ? 2e-6 : 1e-12;
    auto compare = [&]<KitModel Kit>() {
        const testing::RandomSequenceMark mark;
        const SquareOscillatorBank bank = this->shared.squareBank;
        RimshotGroup loud = this->freshGroup();
        const std::vector<T> full = this->template hit<Kit>(loud, 127, 7000);
        mark.rewind();
        this->shared.squareBank = bank;
        RimshotGroup soft = this->freshGroup();
        const std::vector<T> quiet = this->template hit<Kit>(soft, 64, 7000);
        const double peak = testing::peakOf(full);
        ASSERT_GT(peak, 0.01) << kitName(Kit);
        for (std::size_t i = 0; i < full.size(); ++i)
            ASSERT_NEAR(static_cast<double>(quiet[i]), static_cast<double>(full[i]) * ratio, tolerance * peak)
                << kitName(Kit) << " frame " << i;
    };
    compare.template operator()<KitModel::Elektro>();
    compare.template operator()<KitModel::Classic>();
}

// Level u and velocity v enter the rimshot only as the product u v: once on the 2 kHz tone before the
// filters and once on the whole sound after them, while the 1 kHz tone drives the filters at full
// strength. So Level 0.504 at velocity 127 (v = 1) sounds exactly like Level 1 at velocity 64
// (v = 0.504), clipping included, and unlike Level 1 at velocity 127 scaled down.
TYPED_TEST(RimshotGroupTest, RimshotLevelAndVelocityActAsOneProduct)
{
    using T = TypeParam;
    const testing::RandomSequenceMark mark;
    const float fraction = 64.0f * 0.007874016f;
    auto hitAt = [&](float level, std::int32_t velocity) {
        mark.rewind();
        RimshotGroup target = this->freshGroup();
        this->setParameter(target, kRimLevelIndex, level);
        return this->template hit<KitModel::House>(target, velocity, 500);
    };
    const std::vector<T> lowLevel = hitAt(fraction, 127);
    const std::vector<T> lowVelocity = hitAt(1.0f, 64);
    const std::vector<T> full = hitAt(1.0f, 127);
    const double peak = testing::peakOf(lowLevel);
    ASSERT_GT(peak, 0.01);
    // The double path's velocity fraction is 64/127 in double precision, the level its single value.
    const double tolerance = std::is_same_v<T, float> ? 0.0 : 1e-6 * peak;
    double scaledDifference = 0.0;
    for (std::size_t i = 0; i < lowLevel.size(); ++i) {
        ASSERT_NEAR(static_cast<double>(lowLevel[i]), static_cast<double>(lowVelocity[i]), tolerance)
            << "frame " << i;
        scaledDifference = std::fmax(scaledDifference,
                                     std::fabs(static_cast<double>(lowLevel[i]) -
                                               static_cast<double>(full[i]) * static_cast<double>(fraction)));
    }
    // Lowering the product shifts the balance toward the 1 kHz tone instead of scaling the sound.
    EXPECT_GT(scaledDifference, 0.05 * peak);
}

TYPED_TEST(RimshotGroupTest, ResetSilencesEveryModelAtOnce)
{
    using T = TypeParam;
    forEachKit([&]<KitModel Kit>() {
        RimshotGroup target = this->freshGroup();
        const std::vector<T> sounding = this->template hit<Kit>(target, 127, 100);
        ASSERT_GT(testing::peakOf(sounding), 0.0) << kitName(Kit);
        target.reset();
        EXPECT_EQ(testing::soundEnd(this->template render<Kit>(target, 2000)), 0u) << kitName(Kit);
    });
}

using RimshotGroupPaths = RimshotGroupTest<float>;

// The two render paths play the same sound: the same hit from the same random sequence agrees to
// single-precision accuracy.
TEST_F(RimshotGroupPaths, SingleAndDoublePathsAgree)
{
    forEachKit([&]<KitModel Kit>() {
        const testing::RandomSequenceMark mark;
        const SquareOscillatorBank bank = this->shared.squareBank;
        RimshotGroup singleGroup = this->freshGroup();
        this->shared.velocityTable.setVelocity(kRimSlot, 100);
        singleGroup.template triggerRim<Kit>(this->shared, 100);
        const std::vector<float> single = renderLeft<Kit, float>(
            this->shared, 7000, [&](const SharedState& state, float w, StereoMix<float>& mix) {
                singleGroup.renderRim<Kit>(state, w, mix);
            });
        mark.rewind();
        this->shared.squareBank = bank;
        RimshotGroup doubleGroup = this->freshGroup();
        doubleGroup.template triggerRim<Kit>(this->shared, 100);
        const std::vector<double> twin = renderLeft<Kit, double>(
            this->shared, 7000, [&](const SharedState& state, double w, StereoMix<double>& mix) {
                doubleGroup.renderRim<Kit>(state, w, mix);
            });
        const double peak = testing::peakOf(twin);
        ASSERT_GT(peak, 0.01) << kitName(Kit);
        if constexpr (Kit == KitModel::Elektro) {
            // The bank's two phase copies round differently, so a square edge can fall one frame
            // apart in the two paths; the sound's energy still agrees.
            double singleEnergy = 0.0, doubleEnergy = 0.0;
            for (std::size_t i = 0; i < twin.size(); ++i) {
                singleEnergy += static_cast<double>(single[i]) * static_cast<double>(single[i]);
                doubleEnergy += twin[i] * twin[i];
            }
            EXPECT_NEAR(singleEnergy, doubleEnergy, 0.02 * doubleEnergy);
        } else {
            for (std::size_t i = 0; i < twin.size(); ++i)
                ASSERT_NEAR(static_cast<double>(single[i]), twin[i], 2e-3 * peak)
                    << kitName(Kit) << " frame " << i;
        }
    });
}

// Through the engine's frame loop: one noise draw per frame, the trigger's jitter draws (two per
// decay envelope or linear decay, none for the scratch's attack-decay envelope), and in the House
// kit one more draw on every frame the rimshot sounds, which moves every later noise value on.
class RimshotGroupInEngine : public testing::DrumEngine {};

TEST_F(RimshotGroupInEngine, EachKitDrawsItsTriggerJitterAndOnlyTheRimshotDrawsPerFrame)
{
    struct Case {
        KitModel kit;
        std::int32_t extraDraws;
    };
    const std::vector<Case> cases = {
        {KitModel::House, 4 + 478}, {KitModel::Elektro, 4}, {KitModel::Classic, 0}};
    for (const Case& c : cases) {
        engine->resetVoices();
        std::vector<float> left, right;
        const std::uint32_t before = randomState();
        render<float>(c.kit, left, right, 2000, [&](std::int32_t frame) {
            if (frame == 0)
                engine->triggerNote(c.kit, 37, 127);
        });
        EXPECT_EQ(testing::drawsBetween(before, randomState(), 5000), 2000 + c.extraDraws) << kitName(c.kit);
    }
}

} // namespace
} // namespace korval
