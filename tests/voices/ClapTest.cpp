#include "voices/Clap.h"

#include "tests/voices/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace korval {
namespace {

using testing::forEachKit;
using testing::kitName;

// Frames each stage of one clap lasted, and whether the tail output held at exactly 1 until the tail.
struct ClapStages {
    std::int32_t firstBurst = 0;
    std::int32_t finalDecay = 0;
    std::int32_t tail = 0;
    bool tailHeldAtOne = true;
    bool finished = false;
};

template <typename T> class ClapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::prepareSharedState(shared);
        testing::applyDefaults(clap, shared, ParameterOwner::Clap);
    }

    void setParameter(Clap& target, std::int32_t index, float u)
    {
        testing::setGroupParameter(target, shared, index, u);
    }

    template <KitModel Kit> void trigger(Clap& target, std::int32_t velocity)
    {
        shared.velocityTable.setVelocity(kClapSlot, velocity);
        target.template triggerClap<Kit>(shared);
    }

    template <KitModel Kit> StereoMix<T> frame(Clap& target)
    {
        return testing::runFrame<Kit, T>(shared, [&](const SharedState& state, T n, StereoMix<T>& mix) {
            target.template renderClap<Kit>(state, n, mix);
        });
    }

    template <KitModel Kit> std::vector<T> render(Clap& target, std::int32_t frames)
    {
        std::vector<T> left;
        for (std::int32_t i = 0; i < frames; ++i)
            left.push_back(frame<Kit>(target).left);
        return left;
    }

    // Plays one clap to its end, counting the frames of the first burst, the final decay and the tail
    // by the envelope's stage as the render reads it.
    template <KitModel Kit> ClapStages stagesOf(Clap& target, std::int32_t velocity)
    {
        using Envelope = std::remove_cvref_t<decltype(target.template burstEnvelope<Kit>())>;
        trigger<Kit>(target, velocity);
        ClapStages stages;
        for (std::int32_t i = 0; i < 40000; ++i) {
            const Envelope& envelope = target.template burstEnvelope<Kit>();
            const std::int32_t stage = envelope.stage();
            if (stage == 0)
                ++stages.firstBurst;
            else if (stage == Envelope::kDecay)
                ++stages.finalDecay;
            else if (stage == Envelope::kTail)
                ++stages.tail;
            else if (stage > Envelope::kTail) {
                stages.finished = true;
                break;
            }
            if (stage < Envelope::kTail && envelope.template tailOutput<T>() != T(1))
                stages.tailHeldAtOne = false;
            frame<Kit>(target);
        }
        return stages;
    }

    SharedState shared;
    Clap clap;
};
TYPED_TEST_SUITE(ClapTest, testing::Precisions);

TYPED_TEST(ClapTest, DerivedValuesFollowTheParameters)
{
    using T = TypeParam;
    struct Case {
        std::int32_t index;
        float u;
        std::vector<double> expected;
    };
    // Level: level gain. Pan: left, right. Tune1: body, Classic body, Classic resonance. Tune2: tail
    // frequency. Reverb: gain, Classic gain. Decay1..3: the single-precision trigger time.
    const std::vector<Case> cases = {{kClapLevelIndex, 0.5f, {0.375}},
                                     {kClapLevelIndex, 1.0f, {1.5}},
                                     {kClapPanIndex, 0.0f, {1.0, 0.0}},
                                     {kClapPanIndex, 0.5f, {0.75, 0.75}},
                                     {kClapPanIndex, 1.0f, {0.0, 1.0}},
                                     {kClapTune1Index, 0.0f, {625.0, 312.5, 0.5}},
                                     {kClapTune1Index, 0.5f, {1250.0, 625.0, 0.25}},
                                     {kClapTune1Index, 1.0f, {2500.0, 1250.0, 0.0}},
                                     {kClapTune2Index, 0.5f, {1250.0}},
                                     {kClapTune2Index, 1.0f, {2500.0}},
                                     {kClapReverbIndex, 0.0f, {0.03, 0.125}},
                                     {kClapReverbIndex, 1.0f, {0.12, 0.5}},
                                     {kClapDecay1Index, 0.0f, {0.375}},
                                     {kClapDecay1Index, 0.5f, {0.5}},
                                     {kClapDecay1Index, 1.0f, {0.625}},
                                     {kClapDecay2Index, 0.0f, {0.0}},
                                     {kClapDecay2Index, 0.5f, {0.225}},
                                     {kClapDecay2Index, 1.0f, {0.3}},
                                     {kClapDecay3Index, 0.5f, {0.317625}},
                                     {kClapDecay3Index, 1.0f, {0.4235}}};
    for (const Case& c : cases) {
        this->setParameter(this->clap, c.index, c.u);
        const ClapLane<T>& lane = this->clap.template derived<T>();
        const ClapTimes& times = this->clap.triggerTimes();
        std::vector<double> actual;
        switch (c.index) {
        case kClapLevelIndex:
            actual = {static_cast<double>(lane.levelGain)};
            break;
        case kClapPanIndex:
            actual = {static_cast<double>(lane.gainLeft), static_cast<double>(lane.gainRight)};
            break;
        case kClapTune1Index:
            actual = {static_cast<double>(lane.bodyFrequency), static_cast<double>(lane.classicBodyFrequency),
                      static_cast<double>(lane.classicBodyResonance)};
            break;
        case kClapTune2Index:
            actual = {static_cast<double>(lane.tailFrequency)};
            break;
        case kClapReverbIndex:
            actual = {static_cast<double>(lane.reverbGain), static_cast<double>(lane.classicReverbGain)};
            break;
        case kClapDecay1Index:
            actual = {static_cast<double>(times.burstTime)};
            break;
        case kClapDecay2Index:
            actual = {static_cast<double>(times.finalDecayTime)};
            break;
        default:
            actual = {static_cast<double>(times.tailTime)};
            break;
        }
        ASSERT_EQ(actual.size(), c.expected.size());
        for (std::size_t k = 0; k < actual.size(); ++k)
            EXPECT_NEAR(actual[k], c.expected[k], 1e-6 * (1.0 + c.expected[k]))
                << "index " << c.index << " u " << c.u << " value " << k;
    }
}

// At 44.1 kHz with default parameters: a first burst of about 482 frames (four bursts) or 425 (three
// bursts), a final decay of about 3355 and a tail of about 9100, with the tail output exactly 1 until
// the final decay has ended.
TYPED_TEST(ClapTest, StagesLastTheirLengthsAndTheTailWaitsForTheFinalDecay)
{
    std::vector<ClapStages> kits;
    forEachKit([&]<KitModel Kit>() {
        Clap target = this->clap;
        kits.push_back(this->template stagesOf<Kit>(target, 127));
    });
    const double firstBursts[] = {425.0, 482.0, 482.0};
    for (std::size_t k = 0; k < kits.size(); ++k) {
        const char* name = kitName(static_cast<KitModel>(k));
        EXPECT_TRUE(kits[k].finished) << name;
        EXPECT_TRUE(kits[k].tailHeldAtOne) << name;
        EXPECT_NEAR(kits[k].firstBurst, firstBursts[k], 1.0) << name;
        EXPECT_NEAR(kits[k].finalDecay, 3355.0, 2.0) << name;
        EXPECT_NEAR(kits[k].tail, 9100.0, 6.0) << name;
    }
}

// The House clap's final decay time is scaled by 0.75 + 0.25 v: about 1933 frames at velocity 1
// instead of 3355 at 127. The other kits ignore the velocity here.
TYPED_TEST(ClapTest, OnlyTheHouseFinalDecayFollowsVelocity)
{
    std::vector<std::int32_t> decays;
    forEachKit([&]<KitModel Kit>() {
        for (std::int32_t velocity : {1, 127}) {
            Clap target = this->clap;
            decays.push_back(this->template stagesOf<Kit>(target, velocity).finalDecay);
        }
    });
    EXPECT_NEAR(decays[0], 1933.0, 2.0) << "House, velocity 1";
    EXPECT_NEAR(decays[1], 3355.0, 2.0) << "House, velocity 127";
    EXPECT_NEAR(decays[2], decays[3], 1.0) << "Elektro";
    EXPECT_NEAR(decays[4], decays[5], 1.0) << "Classic";
}

// The clap runs every frame: before any clap it adds exact zeros, and once a clap has ended its
// filters settle back to exact zeros although the tail channel keeps filtering noise.
TYPED_TEST(ClapTest, IdleClapAddsExactZerosBeforeAndAfterAClap)
{
    using T = TypeParam;
    forEachKit([&]<KitModel Kit>() {
        Clap target = this->clap;
        EXPECT_EQ(testing::soundEnd(this->template render<Kit>(target, 2000)), 0u) << kitName(Kit);
        const ClapStages stages = this->template stagesOf<Kit>(target, 127);
        ASSERT_TRUE(stages.finished) << kitName(Kit);
        const std::vector<T> after = this->template render<Kit>(target, 4000);
        EXPECT_LT(testing::soundEnd(after), 2000u) << kitName(Kit);
    });
}

// Decay1..3 are read only by the trigger, so changing them leaves a sounding clap as it was; Tune1,
// Tune2, Reverb, Level and Pan change it from the next frame on.
TYPED_TEST(ClapTest, TimesWaitForTheNextClapWhileTuneLevelAndPanActAtOnce)
{
    using T = TypeParam;
    struct Case {
        std::int32_t index;
        float value;
        bool actsAtOnce;
    };
    const std::vector<Case> cases = {{kClapDecay1Index, 0.9f, false}, {kClapDecay2Index, 0.0f, false},
                                     {kClapDecay3Index, 1.0f, false}, {kClapTune1Index, 0.2f, true},
                                     {kClapTune2Index, 0.8f, true},   {kClapReverbIndex, 1.0f, true},
                                     {kClapLevelIndex, 0.7f, true},   {kClapPanIndex, 0.1f, true}};
    forEachKit([&]<KitModel Kit>() {
        const testing::RandomSequenceMark mark;
        Clap reference = this->clap;
        this->template trigger<Kit>(reference, 127);
        const std::vector<T> expected = this->template render<Kit>(reference, 4000);
        for (const Case& c : cases) {
            mark.rewind();
            Clap target = this->clap;
            this->template trigger<Kit>(target, 127);
            std::vector<T> left = this->template render<Kit>(target, 300);
            this->setParameter(target, c.index, c.value);
            const std::vector<T> rest = this->template render<Kit>(target, 3700);
            left.insert(left.end(), rest.begin(), rest.end());
            if (c.actsAtOnce) {
                EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + 300, left.begin()));
                EXPECT_NE(left[300], expected[300]) << kitName(Kit) << " index " << c.index;
            } else {
                EXPECT_EQ(left, expected) << kitName(Kit) << " index " << c.index;
            }
            const ParameterInfo& row = kParameterTable[static_cast<std::size_t>(c.index)];
            this->setParameter(target, c.index, row.defaultValue);
        }
    });
}

// A second clap restarts the bursts and the tail, but the filters ring on from the first one.
TYPED_TEST(ClapTest, RetriggerRestartsTheEnvelopeWhileTheFiltersRingOn)
{
    using T = TypeParam;
    forEachKit([&]<KitModel Kit>() {
        Clap ringing = this->clap;
        this->template trigger<Kit>(ringing, 127);
        this->template render<Kit>(ringing, 700);
        const std::uint32_t state = randomState();
        this->template trigger<Kit>(ringing, 127);
        const auto& envelope = ringing.template burstEnvelope<Kit>();
        EXPECT_EQ(envelope.stage(), 0) << kitName(Kit);
        EXPECT_EQ(envelope.template mainOutput<T>(), T(1)) << kitName(Kit);
        EXPECT_EQ(envelope.template tailOutput<T>(), T(1)) << kitName(Kit);
        const std::vector<T> second = this->template render<Kit>(ringing, 4);

        setRandomState(state);
        Clap fresh = this->clap;
        this->template trigger<Kit>(fresh, 127);
        const std::vector<T> alone = this->template render<Kit>(fresh, 4);
        EXPECT_NE(second[0], alone[0]) << kitName(Kit);
    });
}

TYPED_TEST(ClapTest, ResetSilencesBothEnvelopesAndClearsTheFilters)
{
    forEachKit([&]<KitModel Kit>() {
        Clap target = this->clap;
        this->template trigger<Kit>(target, 127);
        ASSERT_GT(testing::peakOf(this->template render<Kit>(target, 600)), 0.0) << kitName(Kit);
        target.reset();
        EXPECT_EQ(testing::soundEnd(this->template render<Kit>(target, 1000)), 0u) << kitName(Kit);
    });
}

using ClapPaths = ClapTest<float>;

// The two render paths play the same clap from the same random sequence, started from a fixed state
// so that the result does not depend on the tests run before. Their rates carry separate jitter
// draws, so a burst may end one frame apart in the two paths; the clap's energy over every window of
// 500 frames still agrees closely.
TEST_F(ClapPaths, SingleAndDoublePathsAgree)
{
    constexpr std::uint32_t kStart = 1;
    forEachKit([&]<KitModel Kit>() {
        const testing::RandomSequenceMark mark;
        setRandomState(kStart);
        Clap singleClap = clap;
        trigger<Kit>(singleClap, 100);
        const std::vector<float> single = render<Kit>(singleClap, 15000);
        setRandomState(kStart);
        Clap doubleClap = clap;
        doubleClap.triggerClap<Kit>(shared);
        const std::vector<double> twin = testing::renderLeft<Kit, double>(
            shared, 15000, [&](const SharedState& state, double n, StereoMix<double>& mix) {
                doubleClap.renderClap<Kit>(state, n, mix);
            });
        ASSERT_GT(testing::peakOf(twin), 0.01) << kitName(Kit);
        for (std::size_t start = 0; start < twin.size(); start += 500) {
            double singleEnergy = 0.0, doubleEnergy = 0.0;
            for (std::size_t i = start; i < start + 500; ++i) {
                singleEnergy += static_cast<double>(single[i]) * static_cast<double>(single[i]);
                doubleEnergy += twin[i] * twin[i];
            }
            EXPECT_NEAR(singleEnergy, doubleEnergy, 0.03 * doubleEnergy + 1e-12)
                << kitName(Kit) << " frames from " << start;
        }
    });
}

} // namespace
} // namespace korval
