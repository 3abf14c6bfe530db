// What a careless or broken host may hand the LV2 plug-in: atoms that are not MIDI, MIDI cut short,
// system messages, events out of frame order or beyond the block, sequences cut short or of the
// wrong kind, ports never connected or connected to null. Nothing may crash or read out of bounds
// (the address sanitizer build runs these too, with every sequence in a buffer of its exact length),
// and the plug-in must play every message the VST 2 module would play given the same messages.
#include "tests/lv2/InstrumentHost.h"

#include <lv2/atom/atom.h>
#include <lv2/midi/midi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

namespace korval::testing {
namespace {

enum class Atom { Midi, Int, Float, String, Object };

// One event as the host puts it into the sequence; kept: whether it is a message the VST 2 module
// gets, at the event's frame.
struct RawEvent {
    std::int64_t frame = 0;
    Atom kind = Atom::Midi;
    std::vector<std::uint8_t> bytes;
    bool kept = true;
};

struct Block {
    using Alteration = std::function<void(SequenceBuffer&, UridMap&)>;
    Block(std::uint32_t frames, std::vector<RawEvent> events, bool leftConnected = true,
          bool rightConnected = true, Alteration alter = {})
        : frames(frames), events(std::move(events)), leftConnected(leftConnected),
          rightConnected(rightConnected), alter(std::move(alter))
    {
    }
    std::uint32_t frames = 256;
    std::vector<RawEvent> events;
    bool leftConnected = true;
    bool rightConnected = true;
    // Changes the built sequence before the block runs.
    Alteration alter;
};

struct BadInputCase {
    const char* name;
    std::vector<Block> blocks;
};

RawEvent note(std::int64_t frame, std::uint8_t key, std::uint8_t velocity = 100)
{
    return {frame, Atom::Midi, {0x90, key, velocity}, true};
}

RawEvent dropped(std::int64_t frame, Atom kind, std::vector<std::uint8_t> bytes)
{
    return {frame, kind, std::move(bytes), false};
}

// The frame a VST 2 event list carries for a sequence's frame.
std::int32_t deltaFrames(std::int64_t frame)
{
    constexpr std::int64_t kLargest = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t kSmallest = std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(std::clamp(frame, kSmallest, kLargest));
}

struct Output {
    std::vector<float> left;
    std::vector<float> right;
};

// Both plug-ins through the blocks of a case, on threads of their own; each block's buffers start as
// NaN and a block missing an output leaves that stretch out of the comparison.
void renderBoth(const BadInputCase& badCase, Output& vstOutput, Output& lv2Output,
                std::vector<bool>& compared)
{
    TestHost vst;
    InstrumentHost lv2;
    ASSERT_TRUE(vst.loaded());
    ASSERT_TRUE(lv2.loaded());
    const auto render = [&](bool throughLv2, Output& output) {
        for (const Block& block : badCase.blocks) {
            const std::size_t start = output.left.size();
            output.left.resize(start + block.frames, NAN);
            output.right.resize(start + block.frames, NAN);
            float* left = block.leftConnected ? output.left.data() + start : nullptr;
            float* right = block.rightConnected ? output.right.data() + start : nullptr;
            if (throughLv2) {
                const LV2_URID types[] = {lv2.urids().map(LV2_MIDI__MidiEvent),
                                          lv2.urids().map(LV2_ATOM__Int), lv2.urids().map(LV2_ATOM__Float),
                                          lv2.urids().map(LV2_ATOM__String),
                                          lv2.urids().map(LV2_ATOM__Object)};
                for (const RawEvent& event : block.events)
                    lv2.midi().add(event.frame, types[static_cast<int>(event.kind)], event.bytes.data(),
                                   static_cast<std::uint32_t>(event.bytes.size()));
                if (block.alter)
                    block.alter(lv2.midi(), lv2.urids());
                lv2.render(left, right, block.frames);
            } else {
                std::vector<MidiMessage> messages;
                for (const RawEvent& event : block.events) {
                    if (event.kept)
                        messages.push_back({deltaFrames(event.frame), event.bytes[0],
                                            event.bytes.size() > 1 ? event.bytes[1] : std::uint8_t{0},
                                            event.bytes.size() > 2 ? event.bytes[2] : std::uint8_t{0}});
                }
                if (!messages.empty())
                    vst.sendEvents(messages);
                vst.render(left, right, static_cast<std::int32_t>(block.frames));
            }
        }
    };
    std::thread([&] { render(false, vstOutput); }).join();
    std::thread([&] { render(true, lv2Output); }).join();
    for (const Block& block : badCase.blocks)
        compared.insert(compared.end(), block.frames, block.leftConnected && block.rightConnected);
}

std::vector<BadInputCase> badInputCases()
{
    const auto cutLastEventShort = [](SequenceBuffer& sequence, UridMap&) {
        // The last event is a 3-byte note-on; the sequence's length ends after its first 2 bytes.
        const LV2_Atom* atom = &sequence.sequence()->atom;
        sequence.setDeclaredSize(atom->size - 8 + 2);
    };
    const auto cutInsideHeader = [](SequenceBuffer& sequence, UridMap&) {
        const LV2_Atom* atom = &sequence.sequence()->atom;
        sequence.setDeclaredSize(atom->size - 8 - sizeof(LV2_Atom_Event) + 5);
    };
    const auto hugeEventSize = [](SequenceBuffer& sequence, UridMap&) {
        // The second event claims a body of almost 4 GB.
        auto* bytes = reinterpret_cast<std::uint8_t*>(sequence.sequence());
        const std::size_t secondEvent = sizeof(LV2_Atom_Sequence) + sizeof(LV2_Atom_Event) + 8;
        const std::uint32_t size = 0xFFFFFFF0u;
        std::memcpy(bytes + secondEvent + offsetof(LV2_Atom_Event, body.size), &size, sizeof(size));
    };
    return {
        {"NonMidiAtomsAreSkipped",
         {{256,
           {note(3, 36), dropped(4, Atom::Int, {1, 0, 0, 0}), dropped(9, Atom::Float, {0, 0, 128, 63}),
            note(10, 38), dropped(11, Atom::String, {'h', 'i', 0}),
            dropped(12, Atom::Object, {0, 0, 0, 0, 0, 0, 0, 0}), note(200, 42, 64)}},
          {4096, {dropped(0, Atom::Int, {7, 0, 0, 0}), note(100, 49)}}}},
        {"MessagesCutShortAreDropped",
         {{512,
           {note(0, 36), dropped(1, Atom::Midi, {0x90, 38}), dropped(2, Atom::Midi, {0x90}),
            dropped(3, Atom::Midi, {}), dropped(4, Atom::Midi, {0xB0, 7}), dropped(5, Atom::Midi, {0xE0, 0}),
            dropped(6, Atom::Midi, {0xC0}), note(7, 38)}},
          {4096, {}}}},
        {"SystemMessagesAndStrayDataAreDropped",
         {{512,
           {dropped(0, Atom::Midi, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}), note(1, 36),
            dropped(2, Atom::Midi, {0xF8}), dropped(3, Atom::Midi, {0xFF}),
            dropped(4, Atom::Midi, {0xF2, 1, 2}), dropped(5, Atom::Midi, {0x26, 0x64}), note(6, 46),
            dropped(7, Atom::Midi, {0xF0, 0x90, 0x26, 0x64})}},
          {4096, {}}}},
        {"AnEventOfSeveralMessagesPlaysItsFirst",
         {{512, {{8, Atom::Midi, {0x90, 36, 100, 0x90, 38, 100}, true}, note(20, 42)}}, {4096, {}}}},
        {"ControllersAndProgramChangesPlayAsInTheVstModule",
         {{512,
           {{0, Atom::Midi, {0xB0, 7, 127}, true},
            note(1, 38),
            {2, Atom::Midi, {0xC0, 5}, true},
            {3, Atom::Midi, {0xD0, 90}, true},
            {100, Atom::Midi, {0xB0, 48, 0}, true},
            note(101, 38)}},
          {4096, {{50, Atom::Midi, {0xB0, 123, 0}, true}, note(60, 51)}}}},
        {"EventsOutOfFrameOrderPlayAsInTheVstModule",
         {{256,
           {note(200, 36),
            note(10, 38),
            {150, Atom::Midi, {0xB0, 7, 20}, true},
            {20, Atom::Midi, {0xB0, 7, 127}, true},
            note(5, 42),
            note(5, 46)}},
          {4096, {}}}},
        {"EventsBeyondTheBlockPlayAsInTheVstModule",
         {{64,
           {note(63, 36),
            note(64, 38),
            note(300, 42),
            {70, Atom::Midi, {0xB0, 7, 30}, true},
            note(-5, 49),
            note(std::int64_t{1} << 40, 51),
            note(-(std::int64_t{1} << 40), 39)}},
          {64, {}},
          {4096, {note(4095, 45), note(5000, 41)}},
          {4096, {}}}},
        {"ASequenceCutShortEndsWhereItsLengthSays",
         {{512,
           {note(0, 36), note(1, 38, 90), dropped(2, Atom::Midi, {0x90, 42, 100})},
           true,
           true,
           cutLastEventShort},
          {512, {note(0, 36), dropped(1, Atom::Midi, {0x90, 42, 100})}, true, true, cutInsideHeader},
          {4096, {}}}},
        {"AnEventClaimingMoreThanTheSequenceHoldsEndsTheSequence",
         {{512,
           {note(0, 36), dropped(1, Atom::Midi, {0x90, 38, 100}), dropped(2, Atom::Midi, {0x90, 42, 100})},
           true,
           true,
           hugeEventSize},
          {4096, {}}}},
        {"ABufferThatIsNoSequenceIsIgnored",
         {{512,
           {dropped(0, Atom::Midi, {0x90, 36, 100})},
           true,
           true,
           [](SequenceBuffer& sequence, UridMap& urids) { sequence.setType(urids.map(LV2_ATOM__Chunk)); }},
          {512, {note(0, 38)}},
          {4096, {}}}},
        {"ASequenceIsReadInFramesWhateverItsUnitFieldHolds",
         {{512,
           {note(0, 36), note(100, 38)},
           true,
           true,
           [](SequenceBuffer& sequence, UridMap&) { sequence.setUnit(21965); }},
          {512, {note(0, 42)}, true, true, [](SequenceBuffer& sequence, UridMap&) { sequence.setUnit(0); }},
          {4096, {}}}},
        {"BlocksWithoutAnOutputOrWithoutFramesKeepTheirNotes",
         {{0, {note(0, 36), {0, Atom::Midi, {0xB0, 7, 10}, true}}},
          {256, {note(3, 38)}, true, false},
          {256, {note(3, 42)}, false, true},
          {256, {note(3, 46)}, false, false},
          {512, {note(3, 49)}},
          {4096, {}}}},
    };
}

class Lv2BadInput : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(Lv2BadInput, PlaysWhatTheVstModulePlays)
{
    Output vst;
    Output lv2;
    std::vector<bool> compared;
    renderBoth(GetParam(), vst, lv2, compared);
    bool sounded = false;
    for (std::size_t i = 0; i < compared.size(); ++i) {
        if (!compared[i])
            continue;
        ASSERT_EQ(std::memcmp(&vst.left[i], &lv2.left[i], sizeof(float)), 0) << "left, frame " << i;
        ASSERT_EQ(std::memcmp(&vst.right[i], &lv2.right[i], sizeof(float)), 0) << "right, frame " << i;
        sounded = sounded || vst.left[i] != 0.0f;
    }
    EXPECT_TRUE(sounded) << "every case plays at least one note";
}

INSTANTIATE_TEST_SUITE_P(Cases, Lv2BadInput, ::testing::ValuesIn(badInputCases()),
                         [](const ::testing::TestParamInfo<BadInputCase>& info) { return info.param.name; });

// A block missing one output writes silence into the other.
TEST(Lv2Ports, TheOneOutputOfABlockWithoutTheOtherHoldsSilence)
{
    InstrumentHost host;
    ASSERT_TRUE(host.loaded());
    std::vector<float> buffer(128, NAN);
    host.midi().addMidi(0, {0x90, 38, 127});
    host.render(buffer.data(), nullptr, 128);
    for (float sample : buffer)
        ASSERT_EQ(sample, 0.0f);
    buffer.assign(128, NAN);
    host.render(nullptr, buffer.data(), 128);
    for (float sample : buffer)
        ASSERT_EQ(sample, 0.0f);
}

// Ports never connected, then connected to null, with blocks of every length: nothing to check but
// that it runs, and plays once connected.
TEST(Lv2Ports, RunsWithPortsNeverConnectedOrConnectedToNull)
{
    InstrumentHost host(48000.0, false);
    ASSERT_TRUE(host.loaded());
    for (std::uint32_t frames : {0u, 1u, 64u, 4096u})
        host.plugin().run(frames);
    for (std::uint32_t port = 0; port < lv2::kPortCount + 3; ++port)
        host.plugin().connect(port, nullptr);
    for (std::uint32_t frames : {0u, 1u, 64u, 4096u})
        host.plugin().run(frames);
    std::vector<float> left(4096, NAN), right(4096, NAN);
    host.midi().addMidi(0, {0x90, 36, 127});
    host.render(left.data(), right.data(), 4096);
    EXPECT_GT(*std::max_element(left.begin(), left.end()), 0.01f);
}

} // namespace
} // namespace korval::testing
