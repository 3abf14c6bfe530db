// Proof that the LV2 plug-in's run() allocates nothing: every allocation of the program is counted
// while the statically linked plug-in runs blocks of every length in every kit, with MIDI of every
// kind in its input and its kit and parameter ports moved between blocks.
#include "lv2/PortLayout.h"
#include "tests/host/allocation/CountingAllocator.h"
#include "tests/lv2/Lv2Host.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace korval::testing {
namespace {

// An activated instance at 44.1 kHz with every control port at its default (kit 0) and both outputs
// connected to buffers of the longest block, torn down at the end.
class Lv2RunAllocation : public ::testing::Test {
protected:
    static constexpr std::uint32_t kLongest = 4096;

    void SetUp() override
    {
        descriptor = lv2_descriptor(0);
        ASSERT_NE(descriptor, nullptr);
        const LV2_Feature* features[] = {urids.mapFeature(), nullptr};
        instance = descriptor->instantiate(descriptor, 44100.0, "", features);
        ASSERT_NE(instance, nullptr);
        for (std::int32_t index = 0; index < kParameterCount; ++index)
            controls[lv2::parameterPort(index)] =
                kParameterTable[static_cast<std::size_t>(index)].defaultValue;
        for (std::uint32_t port = lv2::kKitPort; port < lv2::kPortCount; ++port)
            descriptor->connect_port(instance, port, &controls[port]);
        descriptor->connect_port(instance, lv2::kLeftOutputPort, left.data());
        descriptor->connect_port(instance, lv2::kRightOutputPort, right.data());
        descriptor->activate(instance);
    }

    void TearDown() override
    {
        if (instance == nullptr)
            return;
        descriptor->deactivate(instance);
        descriptor->cleanup(instance);
    }

    // Runs one block of frames with allocations counted; returns how many there were.
    long countedRun(std::uint32_t frames)
    {
        allocations = 0;
        counting = true;
        descriptor->run(instance, frames);
        counting = false;
        return allocations;
    }

    const LV2_Descriptor* descriptor = nullptr;
    UridMap urids;
    LV2_Handle instance = nullptr;
    std::vector<float> left = std::vector<float>(kLongest);
    std::vector<float> right = std::vector<float>(kLongest);
    std::array<float, lv2::kPortCount> controls{};
};

TEST_F(Lv2RunAllocation, RunAllocatesNothingInAnyKitWithMidiAndPortChanges)
{
    SequenceBuffer midi(urids);
    const LV2_URID intType = urids.map(LV2_ATOM__Int);
    const std::uint32_t lengths[] = {0, 1, 64, 333, 512, kLongest};
    long runAllocations = 0;
    float peak = 0.0f;
    for (int block = 0; block < 90; ++block) {
        const std::uint32_t frames = lengths[block % 6];
        // Another kit every 30 blocks, a few parameters every block, now and then out of range.
        controls[lv2::kKitPort] = static_cast<float>(block / 30);
        controls[lv2::parameterPort(block % kParameterCount)] = static_cast<float>(block % 11) / 10.0f;
        controls[lv2::parameterPort((block * 7) % kParameterCount)] = block % 13 == 0 ? NAN : 1.5f;
        midi.clear();
        const std::int64_t span = std::max<std::int64_t>(frames, 1);
        for (int i = 0; i < 40; ++i) {
            const std::int64_t frame = i * span / 40;
            const auto note = static_cast<std::uint8_t>(35 + (block + i) % 17);
            switch (i % 5) {
            case 0:
                midi.addMidi(frame, {0x99, note, static_cast<std::uint8_t>(30 + i * 2)});
                break;
            case 1:
                midi.addMidi(frame, {0xB0, static_cast<std::uint8_t>(i % 10 == 1 ? 7 : 40 + (block + i) % 47),
                                     static_cast<std::uint8_t>(64 + i)});
                break;
            case 2:
                midi.addMidi(frame, {0x89, note, 0});
                break;
            case 3:
                midi.addMidi(frame, block % 17 == 3 && i == 3 ? std::vector<std::uint8_t>{0xB0, 123, 0}
                                                              : std::vector<std::uint8_t>{0xE0, 0, 70});
                break;
            default:
                midi.addMidi(frame, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7});
                midi.add(frame, intType, &i, sizeof(i));
                break;
            }
        }
        descriptor->connect_port(instance, lv2::kMidiInputPort, midi.sequence());
        runAllocations += countedRun(frames);
        for (std::uint32_t i = 0; i < frames; ++i)
            peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    }
    EXPECT_EQ(runAllocations, 0);
    EXPECT_GT(peak, 0.01f) << "the blocks played";
}

// A block holding more notes than the instrument's queues take, as a burst from a host can: run() still
// allocates nothing, and the notes due in the block still play.
TEST_F(Lv2RunAllocation, RunAllocatesNothingForABurstBeyondTheQueueCapacity)
{
    constexpr std::uint32_t kFrames = 512;
    SequenceBuffer midi(urids);
    for (int i = 0; i < 6000; ++i)
        midi.addMidi(i % kFrames, {0x99, static_cast<std::uint8_t>(35 + i % 17), 100});
    descriptor->connect_port(instance, lv2::kMidiInputPort, midi.sequence());
    float peak = 0.0f;
    long runAllocations = 0;
    for (int block = 0; block < 4; ++block) {
        runAllocations += countedRun(kFrames);
        for (std::uint32_t i = 0; i < kFrames; ++i)
            peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
        midi.clear();
        descriptor->connect_port(instance, lv2::kMidiInputPort, midi.sequence());
    }
    EXPECT_EQ(runAllocations, 0);
    EXPECT_TRUE(std::isfinite(peak));
    EXPECT_GT(peak, 0.01f) << "the burst played";
}

} // namespace
} // namespace korval::testing
