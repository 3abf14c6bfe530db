// Proof that rendering allocates nothing: every allocation of the program is counted while the
// statically linked plug-in renders blocks of both precisions in every kit, with notes, controllers
// and program changes between blocks. Records for queued events come from a pool made with the
// instance, so delivering events allocates nothing either.
#include "host/DrumPlugin.h"
#include "host/PluginEntry.h"
#include "host/VstInterface.h"
#include "tests/host/allocation/CountingAllocator.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using korval::testing::allocations;
using korval::testing::counting;

namespace korval {
namespace {

using namespace vst;

VstIntPtr KORVAL_VST_CALL hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

// A host-built event list of count MIDI messages spread over a block of frames frames.
struct Events {
    Events(std::size_t count, std::int32_t frames)
        : midi(count), list(sizeof(VstEvents) + count * sizeof(void*))
    {
        auto* header = reinterpret_cast<VstEvents*>(list.data());
        header->numEvents = static_cast<VstInt32>(count);
        for (std::size_t i = 0; i < count; ++i) {
            VstMidiEvent& event = midi[i];
            event.type = kVstMidiType;
            event.byteSize = sizeof(VstMidiEvent);
            event.deltaFrames = static_cast<VstInt32>(i) % (frames + 8);
            switch (i % 4) {
            case 0: // note-on over every note
                event.midiData[0] = static_cast<char>(0x90);
                event.midiData[1] = static_cast<char>(35 + i % 17);
                event.midiData[2] = 100;
                break;
            case 1: // a parameter controller or the master level
                event.midiData[0] = static_cast<char>(0xB0);
                event.midiData[1] = static_cast<char>(i % 8 == 1 ? 7 : 40 + i % 47);
                event.midiData[2] = static_cast<char>(i % 128);
                break;
            case 2:
                event.midiData[0] = static_cast<char>(0x80);
                event.midiData[1] = static_cast<char>(35 + i % 17);
                break;
            default: // pitch bend, or all sound off now and then
                event.midiData[0] = static_cast<char>(i % 64 == 3 ? 0xB0 : 0xE0);
                event.midiData[1] = static_cast<char>(i % 64 == 3 ? 123 : 0);
                break;
            }
            header->events[i] = reinterpret_cast<VstEvent*>(&event);
        }
    }
    VstEvents* get() { return reinterpret_cast<VstEvents*>(list.data()); }

    std::vector<VstMidiEvent> midi;
    std::vector<std::byte> list;
};

TEST(RenderAllocation, RenderingAllocatesNothingInEitherPrecisionOrAnyKit)
{
    AEffect* effect = VSTPluginMain(&hostCallback);
    ASSERT_NE(effect, nullptr);
    constexpr std::int32_t kFrames = 256;
    std::vector<float> left(kFrames), right(kFrames);
    std::vector<double> leftDouble(kFrames), rightDouble(kFrames);
    float* outputs[2] = {left.data(), right.data()};
    double* outputsDouble[2] = {leftDouble.data(), rightDouble.data()};
    Events small(40, kFrames);
    // More records than the queues hold: the furthest ones are dropped, nothing grows.
    Events large(3 * EventQueue::kDefaultCapacity, kFrames);

    long eventAllocations = 0;
    long otherAllocations = 0;
    for (int round = 0; round < 3; ++round) {
        for (VstIntPtr program = 0; program < 3; ++program) {
            for (int precision = 0; precision < 2; ++precision) {
                Events& events = round == 0 && program == 0 && precision == 0 ? large : small;
                allocations = 0;
                counting = true;
                effect->dispatcher(effect, effProcessEvents, 0, 0, events.get(), 0.0f);
                counting = false;
                eventAllocations += allocations;

                allocations = 0;
                counting = true;
                effect->dispatcher(effect, effSetProgram, 0, program, nullptr, 0.0f);
                effect->setParameter(effect, static_cast<VstInt32>(program) * 5, 0.3f);
                for (int block = 0; block < 4; ++block) {
                    if (precision == 0)
                        effect->processReplacing(effect, nullptr, outputs, kFrames / (block + 1));
                    else
                        effect->processDoubleReplacing(effect, nullptr, outputsDouble, kFrames / (block + 1));
                }
                counting = false;
                otherAllocations += allocations;
            }
        }
        EXPECT_EQ(eventAllocations, 0) << "round " << round;
        eventAllocations = 0;
    }
    EXPECT_EQ(otherAllocations, 0);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}

// A block's worth of note-ons for the bass drum, snare and toms, spread over the block.
struct DrumNotes {
    explicit DrumNotes(std::int32_t frames) : list(sizeof(VstEvents) + kNotes.size() * sizeof(void*))
    {
        auto* header = reinterpret_cast<VstEvents*>(list.data());
        header->numEvents = static_cast<VstInt32>(kNotes.size());
        for (std::size_t i = 0; i < kNotes.size(); ++i) {
            VstMidiEvent& event = midi[i];
            event.type = kVstMidiType;
            event.byteSize = sizeof(VstMidiEvent);
            event.deltaFrames = static_cast<VstInt32>(i * static_cast<std::size_t>(frames) / kNotes.size());
            event.midiData[0] = static_cast<char>(0x90);
            event.midiData[1] = static_cast<char>(kNotes[i]);
            event.midiData[2] = static_cast<char>(30 + 9 * i);
            header->events[i] = reinterpret_cast<VstEvent*>(&event);
        }
    }
    VstEvents* get() { return reinterpret_cast<VstEvents*>(list.data()); }

    static constexpr std::array<char, 10> kNotes = {35, 36, 38, 40, 41, 43, 45, 47, 48, 50};
    std::array<VstMidiEvent, kNotes.size()> midi{};
    std::vector<std::byte> list;
};

TEST(RenderAllocation, DenseDrumPatternAllocatesNothingInEitherPrecisionOrAnyKit)
{
    // Every bass drum, snare and tom note in every block, so the groups sound, retrigger and overlap
    // for the whole run.
    AEffect* effect = VSTPluginMain(&hostCallback);
    ASSERT_NE(effect, nullptr);
    constexpr std::int32_t kFrames = 512;
    std::vector<float> left(kFrames), right(kFrames);
    std::vector<double> leftDouble(kFrames), rightDouble(kFrames);
    float* outputs[2] = {left.data(), right.data()};
    double* outputsDouble[2] = {leftDouble.data(), rightDouble.data()};
    DrumNotes notes(kFrames);
    bool sounded = false;
    long renderAllocations = 0;
    for (VstIntPtr program = 0; program < 3; ++program) {
        effect->dispatcher(effect, effSetProgram, 0, program, nullptr, 0.0f);
        for (int block = 0; block < 64; ++block) {
            effect->dispatcher(effect, effProcessEvents, 0, 0, notes.get(), 0.0f);
            allocations = 0;
            counting = true;
            if (block % 2 == 0)
                effect->processReplacing(effect, nullptr, outputs, kFrames);
            else
                effect->processDoubleReplacing(effect, nullptr, outputsDouble, kFrames);
            counting = false;
            renderAllocations += allocations;
            sounded = sounded || left[kFrames - 1] != 0.0f || leftDouble[kFrames - 1] != 0.0;
        }
    }
    EXPECT_TRUE(sounded);
    EXPECT_EQ(renderAllocations, 0);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}

} // namespace
} // namespace korval
