// Call orders real hosts use that a plug-in must survive: set-up calls before effOpen, a second
// instance that is never closed, an empty event list before every block, and the controller burst a
// sequencer sends on every channel when its transport stops.
#include "tests/host/HitTestSupport.h"
#include "tests/host/TestHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

namespace korval::testing {
namespace {

using namespace vst;

constexpr std::int32_t kBlockFrames = 256;
constexpr std::int32_t kBlocks = 24;
constexpr float kHostRate = 48000.0f;

// Notes of several instruments spread over the blocks, some sounding together.
std::vector<MidiMessage> notesForBlock(std::int32_t block)
{
    switch (block) {
    case 0:
        return {{10, 0x90, 36, 120}, {10, 0x90, 42, 90}};
    case 3:
        return {{100, 0x90, 38, 100}, {101, 0x80, 36, 0}};
    case 6:
        return {{0, 0x90, 41, 110}, {255, 0x90, 46, 70}};
    case 9:
        return {{30, 0x90, 39, 127}, {31, 0x90, 37, 100}};
    case 12:
        return {{5, 0x90, 49, 100}, {200, 0x90, 51, 80}};
    default:
        return {};
    }
}

// Renders kBlocks blocks on a thread of its own (so the random sequence starts afresh), calling
// `beforeBlock` ahead of each block's render; every block's notes are delivered by `deliver`.
template <typename T>
Rendering<T> renderBlocks(TestHost& host, const std::function<void(TestHost&, std::int32_t)>& beforeBlock)
{
    Rendering<T> output;
    std::thread worker([&] {
        for (std::int32_t block = 0; block < kBlocks; ++block) {
            beforeBlock(host, block);
            const std::size_t start = output.left.size();
            output.blockStarts.push_back(start);
            output.left.resize(start + kBlockFrames, std::numeric_limits<T>::quiet_NaN());
            output.right.resize(start + kBlockFrames, std::numeric_limits<T>::quiet_NaN());
            host.render(output.left.data() + start, output.right.data() + start, kBlockFrames);
        }
    });
    worker.join();
    return output;
}

// A host that sends a list only when there are events.
void eventsWhenThereAreAny(TestHost& host, std::int32_t block)
{
    if (const std::vector<MidiMessage> notes = notesForBlock(block); !notes.empty())
        host.sendEvents(notes);
}

// The set-up most hosts make, in the usual order.
void openAsUsual(TestHost& host, std::int32_t program)
{
    host.dispatch(effOpen);
    host.setSampleRate(kHostRate);
    host.dispatch(effSetBlockSize, 0, kBlockFrames);
    host.setProgram(program);
    host.dispatch(effMainsChanged, 0, 1);
}

template <typename T> void expectSameSamples(const Rendering<T>& actual, const Rendering<T>& expected)
{
    ASSERT_EQ(actual.frames(), expected.frames());
    EXPECT_FALSE(expected.silent());
    for (std::size_t i = 0; i < expected.frames(); ++i) {
        ASSERT_EQ(actual.left[i], expected.left[i]) << "frame " << i;
        ASSERT_EQ(actual.right[i], expected.right[i]) << "frame " << i;
    }
}

// Instances a test leaves open stay reachable from here until the process ends, as they would in a
// host that never closes them (both the descriptor and the instance object it points to are held):
// plain arrays, so nothing is released before the leak check at exit.
AEffect* neverClosed[8] = {};
void* neverClosedObjects[8] = {};
std::atomic<std::size_t> neverClosedCount{0};

void keepOpen(AEffect* effect)
{
    const std::size_t slot = neverClosedCount++;
    ASSERT_LT(slot, std::size(neverClosed));
    neverClosed[slot] = effect;
    neverClosedObjects[slot] = effect->object;
}

template <typename T> class HostCallOrder : public ::testing::Test {
};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(HostCallOrder, SampleTypes);

TYPED_TEST(HostCallOrder, SetUpCallsBeforeOpenLeaveTheInstanceAsTheUsualOrderDoes)
{
    for (std::int32_t program = 0; program < 3; ++program) {
        TestHost usual;
        ASSERT_TRUE(usual.loaded());
        openAsUsual(usual, program);
        const Rendering<TypeParam> expected = renderBlocks<TypeParam>(usual, eventsWhenThereAreAny);

        // Rate, block size, precision and the old combined block-size-and-rate call all come first;
        // the category is asked before the instance is opened. The old call is not one the plug-in
        // answers: its rate (here 22050) must not replace the one set just before.
        TestHost early;
        ASSERT_TRUE(early.loaded());
        EXPECT_EQ(early.dispatch(effGetPlugCategory), 4);
        early.setSampleRate(kHostRate);
        early.dispatch(effSetBlockSize, 0, kBlockFrames);
        const VstIntPtr precision = sizeof(TypeParam) == sizeof(double) ? 1 : 0;
        EXPECT_EQ(early.dispatch(effSetProcessPrecision, 0, precision), 0);
        EXPECT_EQ(early.dispatch(effSetBlockSizeAndSampleRate, 0, kBlockFrames, nullptr, 22050.0f), 0);
        EXPECT_EQ(early.dispatch(effOpen), 0);
        early.setProgram(program);
        early.dispatch(effMainsChanged, 0, 1);
        expectSameSamples(renderBlocks<TypeParam>(early, eventsWhenThereAreAny), expected);
    }
}

TYPED_TEST(HostCallOrder, ASecondInstanceLeftOpenChangesNothingForTheFirst)
{
    TestHost alone;
    ASSERT_TRUE(alone.loaded());
    openAsUsual(alone, 1);
    const Rendering<TypeParam> expected = renderBlocks<TypeParam>(alone, eventsWhenThereAreAny);

    // A host that opens a second instance, plays it on a thread of its own and never closes it.
    AEffect* second = PluginModule::get().vstPluginMain(&testHostCallback);
    ASSERT_NE(second, nullptr);
    keepOpen(second);
    second->dispatcher(second, effOpen, 0, 0, nullptr, 0.0f);
    second->dispatcher(second, effSetSampleRate, 0, 0, nullptr, 96000.0f);
    second->dispatcher(second, effSetProgram, 0, 2, nullptr, 0.0f);
    second->setParameter(second, 47, 1.0f);
    second->dispatcher(second, effMainsChanged, 0, 1, nullptr, 0.0f);

    std::atomic<bool> firstDone{false};
    std::thread secondPlayer([&] {
        std::vector<float> left(kBlockFrames);
        std::vector<float> right(kBlockFrames);
        float* outputs[2] = {left.data(), right.data()};
        for (std::int32_t block = 0; !firstDone.load() || block < kBlocks; ++block) {
            EventList events({{0, 0x90, static_cast<std::uint8_t>(35 + block % 17), 127}});
            second->dispatcher(second, effProcessEvents, 0, 0, events.list(), 0.0f);
            second->processReplacing(second, nullptr, outputs, kBlockFrames);
        }
    });

    TestHost first;
    ASSERT_TRUE(first.loaded());
    openAsUsual(first, 1);
    const Rendering<TypeParam> actual = renderBlocks<TypeParam>(first, eventsWhenThereAreAny);
    firstDone = true;
    secondPlayer.join();
    expectSameSamples(actual, expected);
}

TYPED_TEST(HostCallOrder, AnEmptyEventListBeforeEveryBlockChangesNothing)
{
    for (std::int32_t program = 0; program < 3; ++program) {
        TestHost usual;
        ASSERT_TRUE(usual.loaded());
        openAsUsual(usual, program);
        const Rendering<TypeParam> expected = renderBlocks<TypeParam>(usual, eventsWhenThereAreAny);

        TestHost listEveryBlock;
        ASSERT_TRUE(listEveryBlock.loaded());
        openAsUsual(listEveryBlock, program);
        const Rendering<TypeParam> actual =
            renderBlocks<TypeParam>(listEveryBlock, [](TestHost& host, std::int32_t block) {
                EXPECT_EQ(host.sendEvents(notesForBlock(block)), 1);
            });
        expectSameSamples(actual, expected);
    }
}

// What a sequencer sends on every channel when its transport stops: sustain off, all notes off and
// reset all controllers, 48 messages in one list.
std::vector<MidiMessage> transportStopMessages()
{
    std::vector<MidiMessage> messages;
    for (std::uint8_t channel = 0; channel < 16; ++channel) {
        const auto status = static_cast<std::uint8_t>(0xB0 | channel);
        messages.push_back({0, status, 64, 0});
        messages.push_back({0, status, 123, 0});
        messages.push_back({0, status, 121, 0});
    }
    return messages;
}

TYPED_TEST(HostCallOrder, TransportStopControllersSilenceEveryKitAtOnceAndLaterNotesPlay)
{
    constexpr std::int32_t kStopBlock = 14;
    for (std::int32_t program = 0; program < 3; ++program) {
        TestHost host;
        ASSERT_TRUE(host.loaded());
        openAsUsual(host, program);
        const Rendering<TypeParam> output =
            renderBlocks<TypeParam>(host, [](TestHost& player, std::int32_t block) {
                if (block == kStopBlock)
                    EXPECT_EQ(player.sendEvents(transportStopMessages()), 1);
                else if (block == kStopBlock + 4)
                    player.sendEvents({{0, 0x90, 38, 100}, {0, 0x90, 37, 100}});
                else
                    eventsWhenThereAreAny(player, block);
            });

        const auto framesOfBlocks = [&](std::int32_t first, std::int32_t count) {
            const auto begin =
                static_cast<std::ptrdiff_t>(output.blockStarts[static_cast<std::size_t>(first)]);
            const auto end = begin + count * kBlockFrames;
            return std::vector<TypeParam>(output.left.begin() + begin, output.left.begin() + end);
        };
        EXPECT_FALSE(channelSilent(framesOfBlocks(kStopBlock - 1, 1)))
            << "program " << program << " still rings";
        EXPECT_TRUE(channelSilent(framesOfBlocks(kStopBlock, 4))) << "program " << program;
        EXPECT_FALSE(channelSilent(framesOfBlocks(kStopBlock + 4, 1))) << "program " << program;

        // Controller 64 drives parameter 24 (the note-37 instrument's level), so sustain off sets that
        // level to 0; reset all controllers (121) is not a controller the instrument maps.
        for (std::int32_t index = 0; index < 48; ++index) {
            const float expected = index == 24 ? 0.0f : index == 47 ? 0.75f : 0.5f;
            EXPECT_EQ(host.getParameter(index), expected) << "parameter " << index << ", program " << program;
        }
    }
}

TYPED_TEST(HostCallOrder, SustainOffAtTransportStopLeavesNote37Silent)
{
    for (std::int32_t program = 0; program < 3; ++program) {
        TestHost host;
        ASSERT_TRUE(host.loaded());
        openAsUsual(host, program);
        const Rendering<TypeParam> output =
            renderBlocks<TypeParam>(host, [](TestHost& player, std::int32_t block) {
                if (block == 0)
                    player.sendEvents(transportStopMessages());
                else if (block == 1)
                    player.sendEvents({{0, 0x90, 37, 127}});
            });
        EXPECT_TRUE(output.silent()) << "program " << program;
    }
}

} // namespace
} // namespace korval::testing
