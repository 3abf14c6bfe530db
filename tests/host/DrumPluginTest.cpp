// DrumPlugin driven directly, for what a host cannot see while every instrument is silent: where
// records are queued, when notes are served and what the engine derives.
#include "host/DrumPlugin.h"

#include "dsp/Random.h"
#include "tests/host/HostileHostLimits.h"
#include "tests/host/TestHost.h"
#include "voices/VoiceEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace korval {
namespace {

using testing::EventList;
using testing::MidiMessage;

class DirectPlugin : public ::testing::Test {
protected:
    void send(const std::vector<MidiMessage>& messages)
    {
        EventList events(messages);
        ASSERT_EQ(plugin.processEvents(events.list()), 1);
    }

    void render(std::int32_t frames)
    {
        std::vector<float> left(static_cast<std::size_t>(frames > 0 ? frames : 1));
        std::vector<float> right(left.size());
        float* outputs[2] = {left.data(), right.data()};
        plugin.processReplacing(nullptr, outputs, frames);
    }

    // The engine's state, which this test reads as its own copy of the engine lays it out.
    const VoiceEngine& engine() const { return *dynamic_cast<const VoiceEngine*>(plugin.drumEngine()); }

    float slotFraction(std::int32_t slot) const
    {
        return engine().sharedState().velocityTable.slot(slot).singleLane.velocityFraction;
    }

    // The r the next note-on will draw, leaving the sequence where it was.
    static std::int32_t peekDraw()
    {
        const std::uint32_t state = randomState();
        const std::int32_t r = nextRandom();
        setRandomState(state);
        return r;
    }

    // Moves the random sequence on until the next note-on gets a delay of at least minimum frames.
    static std::int32_t advanceToDelay(std::int32_t minimum, KitModel kit)
    {
        while (DrumPlugin::noteDelay(peekDraw(), 44100.0f, kit) < minimum)
            nextRandom();
        return DrumPlugin::noteDelay(peekDraw(), 44100.0f, kit);
    }

    DrumPlugin plugin{nullptr, KORVAL_LANE_WIDTH_OF_BUILD};
};

TEST(NoteDelay, StaysWithinEachKitsLimitAndGrowsWithTheDraw)
{
    const std::pair<KitModel, std::int32_t> limits[] = {
        {KitModel::House, 52}, {KitModel::Elektro, 57}, {KitModel::Classic, 61}};
    for (const auto& [kit, longest] : limits) {
        std::int32_t previous = 0;
        for (std::int32_t r = 0; r <= 32767; ++r) {
            const std::int32_t delay = DrumPlugin::noteDelay(r, 44100.0f, kit);
            ASSERT_GE(delay, previous) << "r " << r;
            previous = delay;
        }
        EXPECT_EQ(DrumPlugin::noteDelay(0, 44100.0f, kit), 0);
        EXPECT_EQ(previous, longest);
    }
    // Computed in single precision step by step: x = r / 32767, y = x^2 + (x - x^2) / 2.
    const float x = 20000.0f * 3.0518509e-5f;
    const float y = x * x + (x - x * x) * 0.5f;
    EXPECT_EQ(DrumPlugin::noteDelay(20000, 48000.0f, KitModel::Elektro),
              static_cast<std::int32_t>(y * 48000.0f * 0.0013f));
    EXPECT_EQ(DrumPlugin::noteDelay(32767, 3e38f, KitModel::House), std::numeric_limits<std::int32_t>::max());
}

TEST_F(DirectPlugin, NoteOnIsQueuedAtItsFramePlusTheDrawnDelay)
{
    for (std::int32_t program = 0; program < kProgramCount; ++program) {
        plugin.setProgram(program);
        const std::int32_t delay = DrumPlugin::noteDelay(peekDraw(), 44100.0f, plugin.currentKit());
        send({{10, 0x99, 38, 100}});
        ASSERT_EQ(plugin.notes().size(), 1u);
        EXPECT_EQ(plugin.notes().records().front().frame, 10 + delay);
        EXPECT_EQ(plugin.notes().records().front().number, 38);
        EXPECT_EQ(plugin.notes().records().front().value, 100);
        render(128);
        EXPECT_TRUE(plugin.notes().empty());
    }
}

TEST_F(DirectPlugin, NoteIsServedAtItsFrameAndLateNotesCarryOver)
{
    const std::int32_t delay = advanceToDelay(1, KitModel::House);
    // Due at 70 + delay in a 64-frame block: served in the next block at 6 + delay.
    send({{70, 0x90, 38, 100}});
    render(64);
    ASSERT_EQ(plugin.notes().size(), 1u);
    EXPECT_EQ(plugin.notes().records().front().frame, 6 + delay);
    EXPECT_EQ(slotFraction(kSnareSlot), 0.0f);
    for (std::int32_t frame = 0; frame < 6 + delay; ++frame) {
        render(1);
        ASSERT_EQ(slotFraction(kSnareSlot), 0.0f) << "served early, at frame " << frame;
    }
    render(1);
    EXPECT_EQ(slotFraction(kSnareSlot), 100.0f * 0.007874016f);
    EXPECT_TRUE(plugin.notes().empty());
}

TEST_F(DirectPlugin, NoteOffGoesInFrontOfADelayedNoteOnWithTheSameOffset)
{
    advanceToDelay(1, KitModel::House);
    send({{10, 0x90, 38, 100}, {10, 0x80, 38, 64}, {10, 0x80, 40, 0}});
    std::vector<std::pair<std::int32_t, std::int32_t>> order;
    for (const QueuedEvent& record : plugin.notes().records())
        order.emplace_back(record.number, record.value);
    using Records = std::vector<std::pair<std::int32_t, std::int32_t>>;
    EXPECT_EQ(order, (Records{{38, 0}, {40, 0}, {38, 100}}))
        << "note-offs carry velocity 0, in arrival order";
}

TEST_F(DirectPlugin, RecordsDueBeforeTheBlockCountAsDueAtItsFirstFrame)
{
    advanceToDelay(0, KitModel::House);
    send({{-5, 0x80, 40, 0}, {-3, 0xB0, 40, 127}, {2, 0x90, 42, 90}});
    EXPECT_EQ(plugin.notes().records().front().frame, 0);
    EXPECT_EQ(plugin.controllers().records().front().frame, 0);
    render(128);
    EXPECT_EQ(plugin.getParameter(0), 1.0f);
    EXPECT_EQ(slotFraction(kHiHatSlot), 90.0f * 0.007874016f) << "the note behind it is still served";
}

TEST_F(DirectPlugin, ControllerAllSoundOffActsAtOnceAndKeepsTheQueues)
{
    send({{3, 0x90, 38, 100}, {4, 0xB0, 123, 0}, {5, 0x90, 39, 90}, {6, 0xB0, 7, 0}});
    EXPECT_EQ(plugin.notes().size(), 2u);
    EXPECT_EQ(plugin.controllers().size(), 1u) << "controller 123 itself is not queued";
    render(128);
    EXPECT_EQ(slotFraction(kSnareSlot), 100.0f * 0.007874016f);
    EXPECT_EQ(slotFraction(kClapSlot), 90.0f * 0.007874016f);
}

TEST_F(DirectPlugin, MasterControllerAtFullSetsMasterGainTwo)
{
    send({{0, 0xB0, 7, 127}});
    render(16);
    EXPECT_EQ(plugin.getParameter(kMasterLevelIndex), 1.0f);
    EXPECT_EQ(engine().sharedState().singleValues.masterGain, 2.0f);
    EXPECT_EQ(engine().sharedState().doubleValues.masterGain, 2.0);
}

TEST_F(DirectPlugin, RawValuesAreKeptWhileTheSoundUsesThemLimited)
{
    // A block of 0 frames brings the engine up to the values set since the last block.
    plugin.setParameter(kMasterLevelIndex, 1.5f);
    EXPECT_EQ(plugin.getParameter(kMasterLevelIndex), 1.5f);
    render(0);
    EXPECT_EQ(engine().sharedState().singleValues.masterGain, 2.0f);
    plugin.setParameter(kMasterLevelIndex, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(plugin.getParameter(kMasterLevelIndex)));
    render(0);
    EXPECT_EQ(engine().sharedState().doubleValues.masterGain, 0.0);
    plugin.setParameter(10, -3.0f);
    plugin.setProgram(1);
    EXPECT_EQ(plugin.getParameter(10), -3.0f);
    render(0);
    EXPECT_EQ(engine().sharedState().parameter(10), 0.0f);
}

TEST_F(DirectPlugin, HostChangesReachTheEngineWhenTheAudioSideNextStartsAndTheHostSeesThemAtOnce)
{
    plugin.setParameter(kMasterLevelIndex, 1.0f);
    plugin.setProgram(2);
    EXPECT_EQ(plugin.getParameter(kMasterLevelIndex), 1.0f);
    EXPECT_EQ(plugin.getProgram(), 2);
    char name[kProgramNameLimit + 1];
    plugin.getProgramName(name);
    EXPECT_STREQ(name, "Classic Kit");
    EXPECT_EQ(engine().sharedState().singleValues.masterGain, 1.125f) << "not yet";
    // Event delivery is the audio side too: the kit is switched before the events are read.
    send({});
    EXPECT_EQ(engine().sharedState().singleValues.masterGain, 2.0f);
}

// What a host calling everything from one thread hears does not depend on when the engine takes the
// host's changes: the same random run of calls, once with the engine brought up to date after every
// call, as if each call acted at once, and once as the calls come.
TEST(HostChangeTiming, OneThreadHearsTheSameSamplesAsWhenEveryCallActsAtOnce)
{
    const std::uint32_t start = randomState();
    std::vector<std::vector<double>> takes;
    for (bool atOnce : {true, false}) {
        setRandomState(start);
        std::mt19937 calls(77);
        DrumPlugin plugin(nullptr);
        std::vector<double> take;
        std::vector<float> left(64), right(64);
        std::vector<double> leftDouble(64), rightDouble(64);
        // An empty event list starts the audio side and changes nothing else.
        EventList none({});
        const auto settle = [&] {
            if (atOnce)
                plugin.processEvents(none.list());
        };
        for (std::int32_t block = 0; block < 600; ++block) {
            for (std::uint32_t call = calls() % 4; call > 0; --call) {
                const std::uint32_t kind = calls() % 10;
                if (kind == 0) {
                    plugin.setProgram(static_cast<std::int32_t>(calls() % 3));
                } else if (kind == 1) {
                    EventList events({{static_cast<std::int32_t>(calls() % 64), 0x90,
                                       static_cast<std::uint8_t>(35 + calls() % 17), 100},
                                      {static_cast<std::int32_t>(calls() % 64), 0xB0,
                                       static_cast<std::uint8_t>(40 + calls() % 48), 90}});
                    plugin.processEvents(events.list());
                } else if (kind == 2) {
                    plugin.setSampleRate(calls() % 2 == 0 ? 44100.0f : 48000.0f);
                } else {
                    plugin.setParameter(static_cast<std::int32_t>(calls() % 48),
                                        static_cast<float>(calls() % 1000) / 999.0f);
                }
                settle();
            }
            if (block % 2 == 0) {
                float* outputs[2] = {left.data(), right.data()};
                plugin.processReplacing(nullptr, outputs, 64);
                take.insert(take.end(), left.begin(), left.end());
            } else {
                double* outputs[2] = {leftDouble.data(), rightDouble.data()};
                plugin.processDoubleReplacing(nullptr, outputs, 64);
                take.insert(take.end(), leftDouble.begin(), leftDouble.end());
            }
        }
        takes.push_back(std::move(take));
    }
    ASSERT_EQ(takes[0].size(), takes[1].size());
    std::size_t sounding = 0;
    for (std::size_t i = 0; i < takes[0].size(); ++i) {
        ASSERT_EQ(takes[0][i], takes[1][i]) << "sample " << i;
        sounding += takes[0][i] != 0.0 ? 1 : 0;
    }
    EXPECT_GT(sounding, takes[0].size() / 4);
}

TEST_F(DirectPlugin, SampleRateChangeDropsQueuedRecordsAndBadRatesAreIgnored)
{
    send({{500, 0x90, 38, 100}, {500, 0xB0, 40, 0}});
    for (float rate : testing::kIgnoredSampleRates) {
        plugin.setSampleRate(rate);
        EXPECT_EQ(plugin.currentSampleRate(), 44100.0f) << rate;
        EXPECT_EQ(plugin.notes().size(), 1u) << rate;
        EXPECT_EQ(engine().sharedState().doubleValues.envelopeRateScale, 100.0 * (1.0 / 44100.0));
    }
    // The lowest rate and every rate from 8000 Hz up are taken.
    for (float rate : {kLowestSampleRate, 8000.0f, 11025.0f, 1e6f}) {
        plugin.setSampleRate(rate);
        EXPECT_EQ(plugin.currentSampleRate(), rate);
    }
    plugin.setSampleRate(48000.0f);
    EXPECT_EQ(plugin.currentSampleRate(), 48000.0f);
    EXPECT_TRUE(plugin.notes().empty());
    EXPECT_TRUE(plugin.controllers().empty());
    EXPECT_EQ(engine().sharedState().singleValues.halfSampleRate, 24000.0f);
}

TEST_F(DirectPlugin, NoteQueuedBeforeAProgramChangePlaysOnTheNewKit)
{
    advanceToDelay(0, KitModel::House);
    send({{100, 0x90, 36, 100}});
    render(64);
    plugin.setProgram(2);
    render(128);
    // The Classic bass drum uses slot 0; the House one would have taken slot 1 first.
    EXPECT_EQ(slotFraction(kBassDrumSlot), 100.0f * 0.007874016f);
    EXPECT_EQ(slotFraction(kBassDrumSecondVoiceSlot), 0.0f);
}

} // namespace
} // namespace korval
