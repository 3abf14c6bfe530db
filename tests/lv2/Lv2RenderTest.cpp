// The LV2 plug-in in the lilv host against the VST 2 module in its test host: the host-test pattern,
// the demo and a part with controller, parameter and kit changes mid-stream, in every kit and several
// block sizes, must come out the same, sample for sample.
#include "app/DemoPattern.h"
#include "app/OfflineRenderer.h"
#include "tests/hosts/HostPattern.h"
#include "tests/lv2/InstrumentHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace korval::testing {
namespace {

constexpr std::int32_t kRate = 44100;
constexpr std::int32_t kBlockSizes[] = {1, 64, 333, 512, 4096};
const char* const kKitNames[] = {"House", "Elektro", "Classic"};

// Timed events cut into blocks of blockSize frames, each event in the block holding its frame; the
// kit is chosen before the first block.
Scenario blocksOf(const std::vector<TimedEvent>& events, std::int64_t frames, std::int32_t blockSize,
                  std::int32_t kit)
{
    Scenario scenario;
    scenario.setProgram(kit);
    std::size_t next = 0;
    for (std::int64_t start = 0; start < frames; start += blockSize) {
        const auto length = static_cast<std::int32_t>(std::min<std::int64_t>(blockSize, frames - start));
        scenario.block(length);
        for (; next < events.size() && events[next].frame < start + length; ++next)
            scenario.midi(static_cast<std::int32_t>(events[next].frame - start), events[next].status,
                          events[next].data1, events[next].data2);
    }
    return scenario;
}

// The hits every real-host test plays, each note-off a sixteenth of a beat after its note-on.
std::vector<TimedEvent> hostPatternEvents(std::int64_t& frames)
{
    std::vector<TimedEvent> events;
    for (const hosts::PatternHit& hit : hosts::kPatternHits) {
        const auto on = static_cast<std::int64_t>(std::llround(hosts::secondsAtBeat(hit.beat) * kRate));
        events.push_back(
            {on, 0x90, static_cast<std::uint8_t>(hit.note), static_cast<std::uint8_t>(hit.velocity)});
        events.push_back({on + std::llround(0.0625 * kRate), 0x80, static_cast<std::uint8_t>(hit.note), 0});
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const TimedEvent& a, const TimedEvent& b) { return a.frame < b.frame; });
    frames = std::llround(hosts::secondsAtBeat(hosts::kPatternBeats) * kRate);
    return events;
}

std::vector<TimedEvent> demoEvents(std::int64_t& frames)
{
    const Song song = demoSong();
    std::vector<TimedEvent> events = eventsAtRate(song.messages, kRate, -1);
    // Two seconds after the song, for the crash to ring out.
    frames = songFramesAtRate(song.lengthSeconds, events, kRate) + 2 * kRate;
    return events;
}

// The same scenario through both plug-ins, each from a new instance on a new thread.
void expectSameSamples(const Scenario& scenario)
{
    TestHost vst;
    ASSERT_TRUE(vst.loaded());
    InstrumentHost lv2;
    ASSERT_TRUE(lv2.loaded()) << "cannot instantiate " << lv2::kPluginUri << " from " << ourBundle();
    const Rendering<float> expected = vst.runOnNewThread<float>(scenario);
    const Rendering<float> actual = lv2.runOnNewThread(scenario);
    ASSERT_FALSE(expected.silent());
    EXPECT_EQ(describeFirstBitDifference(expected, actual), "");
}

class Lv2Render : public ::testing::TestWithParam<std::tuple<std::int32_t, std::int32_t>> {};

TEST_P(Lv2Render, HostPatternMatchesTheVstModule)
{
    const auto [kit, blockSize] = GetParam();
    std::int64_t frames = 0;
    const std::vector<TimedEvent> events = hostPatternEvents(frames);
    expectSameSamples(blocksOf(events, frames, blockSize, kit));
}

TEST_P(Lv2Render, DemoMatchesTheVstModule)
{
    const auto [kit, blockSize] = GetParam();
    std::int64_t frames = 0;
    const std::vector<TimedEvent> events = demoEvents(frames);
    expectSameSamples(blocksOf(events, frames, blockSize, kit));
}

// Notes all the while; MIDI controllers (parameters, master level, all sound off, pitch bend) at their
// frames; parameter ports moved, also out of range and to NaN, and the kit port turned to another kit,
// between blocks; three seconds in all.
TEST_P(Lv2Render, ChangesMidStreamMatchTheVstModule)
{
    const auto [kit, blockSize] = GetParam();
    std::vector<TimedEvent> events;
    constexpr std::int64_t kFrames = 3 * kRate;
    for (std::int64_t frame = 0, i = 0; frame < kFrames; frame += 2205, ++i) {
        events.push_back({frame, 0x99, static_cast<std::uint8_t>(35 + i * 7 % 17),
                          static_cast<std::uint8_t>(40 + i * 13 % 88)});
        if (i % 3 == 1)
            events.push_back({frame + 17, 0xB0, static_cast<std::uint8_t>(40 + i * 11 % 47),
                              static_cast<std::uint8_t>(i * 29 % 128)});
        if (i % 7 == 3)
            events.push_back({frame + 5, 0xB0, 7, static_cast<std::uint8_t>(60 + i % 60)});
        if (i % 9 == 5)
            events.push_back({frame + 1, 0xE0, 0, 90});
        if (i % 23 == 11)
            events.push_back({frame + 3, 0xB0, 123, 0});
    }
    Scenario scenario = blocksOf(events, kFrames, blockSize, kit);
    // Host changes go in before the block that holds the frame they are made for.
    const std::vector<ScenarioBlock>& steps = scenario.steps();
    Scenario withChanges;
    std::int64_t start = 0;
    std::int32_t currentKit = kit;
    std::int64_t nextChange = 0;
    int change = 0;
    const float values[] = {0.9f, 0.1f, 1.7f, -0.4f, NAN, 0.62f};
    for (const ScenarioBlock& step : steps) {
        withChanges.block(step.frames);
        for (const HostCall& call : step.calls)
            withChanges.setProgram(call.index);
        if (start >= nextChange && start > 0) {
            const std::int32_t index = (change * 13) % kParameterCount;
            withChanges.setParameter(index, values[change % 6]);
            withChanges.setParameter((index + 24) % kParameterCount, values[(change + 3) % 6]);
            if (change % 2 == 1) {
                currentKit = (currentKit + 1 + change % 2) % 3;
                withChanges.setProgram(currentKit);
            }
            ++change;
            nextChange = start + kRate / 4;
        }
        for (const MidiMessage& message : step.events)
            withChanges.midi(message.deltaFrames, message.status, message.data1, message.data2);
        start += step.frames;
    }
    ASSERT_GT(change, 8);
    expectSameSamples(withChanges);
}

// A host deactivates and activates an instance again (bypass, an engine restart) and expects it to
// start afresh: every voice silent, no note still queued, as the VST 2 module after a change of rate.
TEST(Lv2Lifecycle, ActivatingAgainStartsFromSilenceWithNothingQueued)
{
    TestHost vst;
    InstrumentHost lv2;
    ASSERT_TRUE(vst.loaded());
    ASSERT_TRUE(lv2.loaded());
    // A crash that rings, and a bass drum queued for the next block, then blocks after the restart.
    constexpr std::int32_t kFirst = 256;
    constexpr std::int32_t kAfter = 2048;
    Rendering<float> expected;
    Rendering<float> actual;
    for (Rendering<float>* output : {&expected, &actual}) {
        output->left.assign(kFirst + kAfter, NAN);
        output->right.assign(kFirst + kAfter, NAN);
    }
    std::thread([&] {
        vst.sendEvents({{10, 0x90, 49, 127}, {700, 0x90, 36, 127}});
        vst.render(expected.left.data(), expected.right.data(), kFirst);
        vst.setSampleRate(static_cast<float>(kRate));
        vst.render(expected.left.data() + kFirst, expected.right.data() + kFirst, kAfter);
    }).join();
    std::thread([&] {
        lv2.midi().addMidi(10, {0x90, 49, 127});
        lv2.midi().addMidi(700, {0x90, 36, 127});
        lv2.render(actual.left.data(), actual.right.data(), kFirst);
        lv2.plugin().deactivate();
        lv2.plugin().activate();
        lv2.render(actual.left.data() + kFirst, actual.right.data() + kFirst, kAfter);
    }).join();
    EXPECT_EQ(describeFirstBitDifference(expected, actual), "");
    EXPECT_GT(*std::max_element(actual.left.begin(), actual.left.begin() + kFirst), 0.01f)
        << "the crash rang";
    for (std::size_t i = kFirst; i < actual.frames(); ++i)
        ASSERT_TRUE(actual.left[i] == 0.0f && actual.right[i] == 0.0f) << "frame " << i;
}

INSTANTIATE_TEST_SUITE_P(EveryKitAndBlockSize, Lv2Render,
                         ::testing::Combine(::testing::Values(0, 1, 2), ::testing::ValuesIn(kBlockSizes)),
                         [](const ::testing::TestParamInfo<Lv2Render::ParamType>& info) {
                             return std::string(kKitNames[std::get<0>(info.param)]) + "Kit" +
                                    std::to_string(std::get<1>(info.param)) + "Frames";
                         });

} // namespace
} // namespace korval::testing
