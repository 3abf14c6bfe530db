/*
 * Drives a whole voice engine and compares what it leaves behind with values worked out in the
 * tests. The fixture sets up an engine for each test; the typed tests render blocks in float and
 * in double, while others set parameters, rates or notes and read the result from the shared
 * state. That state is held by reference, so a read after a call sees the current value. The noise
 * generator is reached through free functions and not through the engine, so a test that rewinds
 * it has to put its state back.
 */
#include "voices/VoiceEngine.h"

#include "tests/voices/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace korval {
namespace {

using testing::kEveryKit;

class Engine : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on with an
        // engine that failed to initialise.
        ASSERT_TRUE(engine.initEngine());
        testing::setUpAsFreshInstance(engine);
    }

    template <typename T, typename Events>
    void render(KitModel kit, std::vector<T>& left, std::vector<T>& right, Events&& events)
    {
        // The frame count is taken from left alone, so right must be at least as long.
        testing::processBlock(engine, kit, left.data(), right.data(), static_cast<std::int32_t>(left.size()),
                              events);
    }

    VoiceEngine engine;
};

template <typename T> class EngineFrames : public Engine {
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(EngineFrames, Precisions);

TYPED_TEST(EngineFrames, EveryKitServesEventsEachFrameDrawsOneNoiseValueAndIsSilentWithoutNotes)
{
    using T = TypeParam;
    for (KitModel kit : kEveryKit) {
        // The buffers start as NaN, which equals nothing: a frame that the loop skips, or adds to
        // instead of overwriting, fails the comparison with 0 below.
        std::vector<T> left(97, std::numeric_limits<T>::quiet_NaN());
        std::vector<T> right(97, std::numeric_limits<T>::quiet_NaN());
        std::vector<std::int32_t> served;
        const std::uint32_t before = randomState();
        this->render(kit, left, right, [&](std::int32_t frame) {
            served.push_back(frame);
            // The master at full level on every frame; no note, so no trigger draws jitter.
            this->engine.setParameter(kMasterLevelIndex, 1.0f);
        });
        const std::uint32_t after = randomState();

        // Replays the block's draws from the state before it: 97 frames must leave the generator
        // exactly where 97 calls of nextRandom() leave it. An extra or a missing draw would shift
        // the noise of all later frames.
        setRandomState(before);
        for (std::size_t i = 0; i < left.size(); ++i)
            nextRandom();
        EXPECT_EQ(after, randomState()) << "one draw per frame";
        // Undoes the rewind, so the next kit goes on from the state its predecessor's block really
        // left.
        setRandomState(after);

        ASSERT_EQ(served.size(), left.size());
        for (std::size_t i = 0; i < served.size(); ++i)
            EXPECT_EQ(served[i], static_cast<std::int32_t>(i));
        for (std::size_t i = 0; i < left.size(); ++i) {
            EXPECT_EQ(left[i], T(0)) << "frame " << i;
            EXPECT_EQ(right[i], T(0)) << "frame " << i;
        }
    }
}

TYPED_TEST(EngineFrames, NoFrameCountBelowOneWritesOrServesAnything)
{
    using T = TypeParam;
    // The 7 is a marker: a loop that wrote even one frame of silence would replace it.
    std::vector<T> left(4, T(7));
    std::vector<T> right(4, T(7));
    int calls = 0;
    for (std::int32_t frames : {0, -1, -64})
        testing::processBlock(this->engine, KitModel::House, left.data(), right.data(), frames,
                              [&](std::int32_t) { ++calls; });
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(left, std::vector<T>(4, T(7)));
    EXPECT_EQ(right, std::vector<T>(4, T(7)));
}

TEST_F(Engine, InitialisationBuildsTheSharedTablesAndTheRateSetsTheirSteps)
{
    const SharedState& state = engine.sharedState();
    EXPECT_TRUE(engine.isReady());
    EXPECT_EQ(state.expTable.lookup(0.0f), 1.0f);
    // The table holds powers of two, so 8 gives 2^8 = 256, and 0 gives exactly 1.
    EXPECT_EQ(state.expTable.lookup(8.0), 256.0);
    EXPECT_EQ(state.trigTable.size(), 4096u);
    EXPECT_EQ(state.shapedSineTable.size(), 4096u);
    EXPECT_EQ(state.pureSineTable.size(), 4096u);
    engine.setSampleRate(48000.0f);
    // The step is table entries per sample for one hertz: 4096 / 48000 is about 0.0853, so a 1000
    // Hz tone moves on by about 85.3 entries per sample.
    EXPECT_EQ(state.pureSineTable.stepPerHertz<float>(), 4096.0f / 48000.0f);
    EXPECT_EQ(state.shapedSineTable.stepPerHertz<float>(), 4096.0f / 48000.0f);
}

TYPED_TEST(EngineFrames, OnlyTheElektroLoopStepsTheSquareBankOncePerFrameAndResetsLeaveItRunning)
{
    using T = TypeParam;
    std::vector<T> left(50);
    std::vector<T> right(50);
    const auto noEvents = [](std::int32_t) {};
    const SquareOscillatorBank& bank = this->engine.sharedState().squareBank;
    // A copy of the lane, unlike the reference above it, so it keeps the phases from before the
    // House and Classic blocks.
    const SquareOscillatorBankLane<T> untouched = bank.template lane<T>();
    this->render(KitModel::House, left, right, noEvents);
    this->render(KitModel::Classic, left, right, noEvents);
    for (int square = 0; square < SquareOscillatorBank::kSquareCount; ++square)
        EXPECT_EQ(bank.template lane<T>().phases[square], untouched.phases[square]);

    // The reference bank starts as newly constructed. It can match only if the engine's bank is
    // still in that state here, which is why the other two kits are rendered first.
    SquareOscillatorBank expected;
    const T inverse = this->engine.sharedState().template values<T>().invSampleRate;
    for (int block = 0; block < 2; ++block) {
        this->render(KitModel::Elektro, left, right, noEvents);
        // A reset that cleared the bank would show up below: the engine's bank would be back at
        // its start after the second block, while the reference has taken 2 * 50 = 100 steps.
        this->engine.resetVoices();
        for (std::size_t i = 0; i < left.size(); ++i) {
            // The bank steps its two lanes through separately named methods, so the precision is
            // chosen at compile time.
            if constexpr (std::is_same_v<T, float>)
                expected.process(1.0f, inverse);
            else
                expected.processDouble(1.0, inverse);
        }
    }
    EXPECT_EQ(bank.template lane<T>().sumOutput, expected.template lane<T>().sumOutput);
    EXPECT_EQ(bank.template lane<T>().pairOutput, expected.template lane<T>().pairOutput);
    for (int square = 0; square < SquareOscillatorBank::kSquareCount; ++square)
        EXPECT_EQ(bank.template lane<T>().phases[square], expected.template lane<T>().phases[square]);
    // The comparisons above would also hold if neither bank had moved from a start at zero; this
    // one rules that out.
    EXPECT_NE(bank.template lane<T>().phases[0], T(0));
}

TEST(EngineNoise, DoubleHouseLoopScalesInDoubleEveryOtherLoopByTheSingleConstant)
{
    // Rounded to float first and widened afterwards, so the rounding error of the single constant
    // stays in the double result.
    const double singleScale = static_cast<double>(1.0f / 16383.0f);
    // The draws run from 0, which gives -1, through 16383, which gives about 0, to 32767, which
    // gives 32767 / 16383 - 1, slightly more than 1.
    for (std::int32_t r : {0, 1, 12345, 16383, 32767}) {
        const double exact = static_cast<double>(r) * (1.0 / 16383.0) - 1.0;
        const double rounded = static_cast<double>(r) * singleScale - 1.0;
        // The extra parentheses keep the preprocessor from taking the comma between the template
        // arguments as a separator of macro arguments.
        EXPECT_EQ((VoiceEngine::whiteNoise<KitModel::House, double>(r)), exact);
        EXPECT_EQ((VoiceEngine::whiteNoise<KitModel::Elektro, double>(r)), rounded);
        EXPECT_EQ((VoiceEngine::whiteNoise<KitModel::Classic, double>(r)), rounded);
        for (KitModel kit : kEveryKit) {
            // The kit is a template argument and must be known at compile time, so the loop
            // variable is mapped to one of three instantiations.
            const float single = kit == KitModel::House ? VoiceEngine::whiteNoise<KitModel::House, float>(r)
                                 : kit == KitModel::Elektro
                                     ? VoiceEngine::whiteNoise<KitModel::Elektro, float>(r)
                                     : VoiceEngine::whiteNoise<KitModel::Classic, float>(r);
            // The float loops are expected to scale and subtract in double and to round once at
            // the end, for House as well as for the other kits.
            EXPECT_EQ(single, static_cast<float>(rounded));
        }
    }
    // The two constants really differ: the largest draw lands on different values.
    EXPECT_NE((VoiceEngine::whiteNoise<KitModel::House, double>(32767)),
              (VoiceEngine::whiteNoise<KitModel::Elektro, double>(32767)));
    EXPECT_EQ((VoiceEngine::whiteNoise<KitModel::House, float>(0)), -1.0f);
}

// A level to set and the gain expected from it in each precision, listed separately because
// squaring rounds differently in float and double.
struct GainCase {
    float value;
    float singleGain;
    double doubleGain;
};

TEST_F(Engine, MasterGainIsTwiceTheSquareOfTheLevelLimitedToOne)
{
    // The level is limited before it is squared: 0.75 gives 2 * 0.5625 = 1.125, while 1.5 counts
    // as 1 and gives 2. For 0.3 the double gain squares the widened float, since the parameter
    // arrives as a float; the double literal 0.3 would give another value.
    const GainCase cases[] = {
        {0.75f, 1.125f, 1.125},
        {1.0f, 2.0f, 2.0},
        {0.0f, 0.0f, 0.0},
        {0.3f, 2.0f * (0.3f * 0.3f), 2.0 * (static_cast<double>(0.3f) * static_cast<double>(0.3f))},
        {1.5f, 2.0f, 2.0},
        {-0.25f, 0.0f, 0.0},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0},
        {std::numeric_limits<float>::infinity(), 2.0f, 2.0}};
    for (const GainCase& gain : cases) {
        engine.setParameter(kMasterLevelIndex, gain.value);
        EXPECT_EQ(engine.sharedState().singleValues.masterGain, gain.singleGain) << gain.value;
        EXPECT_EQ(engine.sharedState().doubleValues.masterGain, gain.doubleGain) << gain.value;
        // NaN fails both bounds, so this pair also shows that the stored parameter itself is
        // limited and not just the gain derived from it.
        EXPECT_GE(engine.sharedState().parameter(kMasterLevelIndex), 0.0f);
        EXPECT_LE(engine.sharedState().parameter(kMasterLevelIndex), 1.0f);
    }
}

TEST_F(Engine, SampleRateSetsTheEngineValuesOfBothPrecisions)
{
    // The rates go through one engine in turn, so a value left over from the previous rate fails
    // in the next pass.
    for (float rate : {44100.0f, 48000.0f, 96000.0f, 22050.0f}) {
        engine.setSampleRate(rate);
        const SharedState& state = engine.sharedState();
        const double inverse = 1.0 / static_cast<double>(rate);
        EXPECT_EQ(state.sampleRate, rate);
        EXPECT_EQ(state.singleValues.halfSampleRate, rate * 0.5f);
        EXPECT_EQ(state.doubleValues.halfSampleRate, static_cast<double>(rate) * 0.5);
        EXPECT_EQ(state.singleValues.invSampleRate, 1.0f / rate);
        EXPECT_EQ(state.doubleValues.invSampleRate, inverse);
        // Formed as 100 * (1 / rate) in double precision, then rounded for the single copy.
        EXPECT_EQ(state.doubleValues.envelopeRateScale, 100.0 * inverse);
        EXPECT_EQ(state.singleValues.envelopeRateScale, static_cast<float>(100.0 * inverse));
    }
}

// Slot each of the notes 35..51 writes in the Elektro and Classic kits.
constexpr std::int32_t kNoteSlots[] = {
    0,           0,          kRimSlot,    kSnareSlot, kClapSlot,   kSnareSlot,   kLowTomSlot, kHiHatSlot,
    kLowTomSlot, kHiHatSlot, kMidTomSlot, kHiHatSlot, kMidTomSlot, kHighTomSlot, kCrashSlot,  kHighTomSlot,
    kRideSlot};

TEST_F(Engine, EachNoteWritesItsVelocityIntoItsInstrumentsSlot)
{
    for (KitModel kit : {KitModel::Elektro, KitModel::Classic}) {
        for (std::int32_t note = kLowestNote; note <= kHighestNote; ++note) {
            // Gives 1 to 127. The notes span 16 * 7 = 112, less than 127, so no two notes of a kit
            // share a velocity and an earlier write to a shared slot cannot pass for the current
            // one. With a kit value of 0, note 38 gets 13 and note 40, which uses the same slot,
            // gets 27.
            const std::int32_t velocity = 1 + (note * 7 + static_cast<std::int32_t>(kit)) % 127;
            engine.triggerNote(kit, note, velocity);
            const std::int32_t slot = kNoteSlots[note - kLowestNote];
            EXPECT_EQ(engine.sharedState().velocityTable.slot(slot).singleLane.velocityFraction,
                      static_cast<float>(velocity) * 0.007874016f)
                << "note " << note;
        }
    }
}

TEST_F(Engine, HouseBassDrumAlternatesItsTwoVoiceSlotsStartingWithTheSecond)
{
    const VelocityTable& table = engine.sharedState().velocityTable;
    // After each hit the voice index names the slot just written, so the same number checks both.
    const std::int32_t expectedSlots[] = {1, 0, 1, 0};
    std::int32_t velocity = 10;
    for (std::int32_t slot : expectedSlots) {
        // The step of 11 flips the parity, so velocities 10, 21, 32 and 43 play notes 35, 36, 35
        // and 36: both notes advance the same alternation, and each hit can be told by its
        // velocity.
        engine.triggerNote(KitModel::House, velocity % 2 == 0 ? 35 : 36, velocity);
        EXPECT_EQ(table.slot(slot).singleLane.velocityFraction, static_cast<float>(velocity) * 0.007874016f);
        EXPECT_EQ(engine.bassDrumGroup().voiceIndex(), slot);
        velocity += 11;
    }
    // The other kits always use slot 0 and leave the voice index alone.
    engine.triggerNote(KitModel::Classic, 36, 127);
    EXPECT_EQ(table.slot(kBassDrumSlot).singleLane.velocityFraction, 127.0f * 0.007874016f);
    EXPECT_EQ(engine.bassDrumGroup().voiceIndex(), 0);
    engine.resetVoices();
    EXPECT_EQ(engine.bassDrumGroup().voiceIndex(), 0);
}

TEST_F(Engine, SkippedNotesLeaveTheVelocityTableUnchanged)
{
    for (KitModel kit : kEveryKit) {
        // 34 and 52 lie directly outside the playable range of 35 to 51. Note 38 is playable, but
        // a velocity of 0, which MIDI treats as a note-off, or below must not start it.
        engine.triggerNote(kit, 34, 100);
        engine.triggerNote(kit, 52, 100);
        engine.triggerNote(kit, 38, 0);
        engine.triggerNote(kit, 38, -5);
    }
    for (std::int32_t slot = 0; slot < kSlotCount; ++slot) {
        EXPECT_EQ(engine.sharedState().velocityTable.slot(slot).singleLane.velocityFraction, 0.0f);
        EXPECT_EQ(engine.sharedState().velocityTable.slot(slot).doubleLane.velocityFraction, 0.0);
    }
}

TEST_F(Engine, ParameterValuesForTheSoundAreLimitedToTheUnitRange)
{
    const float values[] = {0.25f, 1.5f, -0.5f, std::numeric_limits<float>::quiet_NaN(),
                            -std::numeric_limits<float>::infinity()};
    // NaN compares false with both limits, so a plain clamp would let it through; here it must
    // become 0, as negative infinity does.
    const float limited[] = {0.25f, 1.0f, 0.0f, 0.0f, 0.0f};
    for (std::size_t i = 0; i < std::size(values); ++i) {
        engine.setParameter(4, values[i]);
        EXPECT_EQ(engine.sharedState().parameter(4), limited[i]);
    }
    engine.setParameter(48, 0.3f);
    engine.setParameter(-1, 0.3f);
    // The rejected index -1 must not be pulled up to 0: parameter 0 still holds the 0.5 it had
    // after SetUp.
    EXPECT_EQ(engine.sharedState().parameter(0), 0.5f);
}

} // namespace
} // namespace korval
