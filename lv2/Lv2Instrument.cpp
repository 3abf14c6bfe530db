// The LV2 instance's ports and run cycle, played through DrumPlugin's host-facing operations.
#include "lv2/Lv2Instrument.h"

#include "host/FloatingPointScope.h"

#include <lv2/atom/atom.h>
#include <lv2/midi/midi.h>
#include <lv2/urid/urid.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace korval::lv2 {

namespace {

const LV2_URID_Map* findUridMap(const LV2_Feature* const* features)
{
    if (features == nullptr)
        return nullptr;
    for (const LV2_Feature* const* feature = features; *feature != nullptr; ++feature) {
        if (std::strcmp((*feature)->URI, LV2_URID__map) == 0)
            return static_cast<const LV2_URID_Map*>((*feature)->data);
    }
    return nullptr;
}

// A sequence's frame time as the 32-bit frame offset of a VST 2 event; the instrument places a
// negative offset at the block's first frame.
vst::VstInt32 frameOffset(std::int64_t frame)
{
    constexpr std::int64_t kLargest = std::numeric_limits<vst::VstInt32>::max();
    constexpr std::int64_t kSmallest = std::numeric_limits<vst::VstInt32>::min();
    return static_cast<vst::VstInt32>(frame > kLargest ? kLargest : frame < kSmallest ? kSmallest : frame);
}

} // namespace

Lv2Instrument* Lv2Instrument::create(double sampleRate, const LV2_Feature* const* features)
{
    const FloatingPointScope environment;
    const LV2_URID_Map* map = findUridMap(features);
    if (map == nullptr || map->map == nullptr)
        return nullptr;
    const AtomSequenceReader reader(map->map(map->handle, LV2_ATOM__Sequence),
                                    map->map(map->handle, LV2_MIDI__MidiEvent));
    const auto rate = static_cast<float>(sampleRate);
    auto* instance = new (std::nothrow) Lv2Instrument(reader);
    if (instance == nullptr)
        return nullptr;
    // The engine runs at a single-precision rate; one it refuses (not finite, or below its lowest) would
    // leave it at its default rate, which is not the host's.
    instance->plugin.setSampleRate(rate);
    if (!instance->plugin.isReady() || instance->plugin.currentSampleRate() != rate) {
        delete instance;
        return nullptr;
    }
    for (std::int32_t index = 0; index < kParameterCount; ++index)
        instance->portValues[static_cast<std::size_t>(index)] =
            std::bit_cast<std::uint32_t>(instance->plugin.getParameter(index));
    return instance;
}

void Lv2Instrument::connectPort(std::uint32_t port, void* location)
{
    switch (port) {
    case kMidiInputPort:
        midiInput = static_cast<const LV2_Atom_Sequence*>(location);
        break;
    case kLeftOutputPort:
        leftOutput = static_cast<float*>(location);
        break;
    case kRightOutputPort:
        rightOutput = static_cast<float*>(location);
        break;
    case kKitPort:
        kitInput = static_cast<const float*>(location);
        break;
    default:
        if (port >= kFirstParameterPort && port < kPortCount)
            parameterInputs[port - kFirstParameterPort] = static_cast<const float*>(location);
        break;
    }
}

void Lv2Instrument::activate()
{
    const FloatingPointScope environment;
    // Setting the rate again silences every voice and empties both queues, so every activation starts
    // as a new instance does; the rate itself stays the host's.
    plugin.setSampleRate(plugin.currentSampleRate());
}

void Lv2Instrument::applyKit()
{
    if (kitInput == nullptr)
        return;
    const float value = *kitInput;
    if (std::isnan(value))
        return;
    // The nearest kit, held to the three there are.
    const float nearest = std::floor(value + 0.5f);
    const vst::VstInt32 kit = nearest <= 0.0f ? 0 : nearest >= 2.0f ? 2 : static_cast<vst::VstInt32>(nearest);
    if (kit != plugin.getProgram())
        plugin.setProgram(kit);
}

void Lv2Instrument::applyParameters()
{
    for (std::int32_t index = 0; index < kParameterCount; ++index) {
        const float* input = parameterInputs[static_cast<std::size_t>(index)];
        if (input == nullptr)
            continue;
        const float value = *input;
        std::uint32_t& last = portValues[static_cast<std::size_t>(index)];
        if (std::bit_cast<std::uint32_t>(value) == last)
            continue;
        last = std::bit_cast<std::uint32_t>(value);
        plugin.setParameter(index, value);
    }
}

void Lv2Instrument::deliverMidi()
{
    // One event list per message: the instrument queues each as it would the same message at the same
    // place in a longer list.
    reader.forEachMessage(midiInput, [this](const MidiMessage& message) {
        vst::VstMidiEvent event{};
        event.type = vst::kVstMidiType;
        event.byteSize = sizeof(vst::VstMidiEvent);
        event.deltaFrames = frameOffset(message.frame);
        for (int i = 0; i < 3; ++i)
            event.midiData[i] = static_cast<char>(message.bytes[i]);
        vst::VstEvents list{};
        list.numEvents = 1;
        list.events[0] = reinterpret_cast<vst::VstEvent*>(&event);
        plugin.processEvents(&list);
    });
}

void Lv2Instrument::run(std::uint32_t frames)
{
    const FloatingPointScope environment;
    applyKit();
    applyParameters();
    deliverMidi();
    // Without both outputs the block renders nothing, as a VST 2 block without buffers: controller
    // messages are dropped and notes keep their frames. A connected output then holds silence.
    const bool bothOutputs = leftOutput != nullptr && rightOutput != nullptr;
    const vst::VstInt32 count = frames > static_cast<std::uint32_t>(std::numeric_limits<vst::VstInt32>::max())
                                    ? std::numeric_limits<vst::VstInt32>::max()
                                    : static_cast<vst::VstInt32>(frames);
    if (!bothOutputs) {
        for (float* output : {leftOutput, rightOutput}) {
            if (output != nullptr)
                std::memset(output, 0, sizeof(float) * frames);
        }
    }
    float* outputs[2] = {leftOutput, rightOutput};
    plugin.processReplacing(nullptr, outputs, count);
}

} // namespace korval::lv2
