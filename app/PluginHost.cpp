// Host side of the plug-in interface: the callback, the event list and the instance wrapper.
#include "app/PluginHost.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace korval {

// The plug-in may call this while its entry function is still running, before PluginHost has
// stored the instance, so the answers depend on the opcode alone. Every opcode not listed gets 0.
vst::VstIntPtr KORVAL_VST_CALL offlineHostCallback(vst::AEffect*, vst::VstInt32 opcode, vst::VstInt32,
                                                   vst::VstIntPtr, void*, float)
{
    switch (opcode) {
    case vst::audioMasterVersion:
        return vst::kInterfaceVersion;
    case vst::audioMasterWantMidi:
        return 1;
    default:
        return 0;
    }
}

void HostEventList::add(std::int32_t deltaFrames, std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
{
    // Value initialisation zeroes the fields not set below, including the fourth MIDI byte.
    vst::VstMidiEvent event{};
    event.type = vst::kVstMidiType;
    event.byteSize = static_cast<vst::VstInt32>(sizeof(vst::VstMidiEvent));
    event.deltaFrames = deltaFrames;
    event.midiData[0] = static_cast<char>(status);
    event.midiData[1] = static_cast<char>(data1);
    event.midiData[2] = static_cast<char>(data2);
    midiEvents.push_back(event);
}

// Rebuilds the whole record on each call, because add() can reallocate midiEvents and leave
// earlier pointers stale. The result points into storage and midiEvents, so use it before the list
// changes again.
vst::VstEvents* HostEventList::list()
{
    // The header holds room for two pointers; the pointers go on behind it, one per event.
    static_assert(offsetof(vst::VstEvents, events) == 2 * sizeof(vst::VstIntPtr));
    static_assert(sizeof(vst::VstEvents) == 4 * sizeof(vst::VstIntPtr));
    // Two words of header plus one per event, but never less than the full struct that is
    // constructed here: 5 events take 7 words, 0 or 1 event still takes 4.
    const std::size_t words = 2 + std::max<std::size_t>(midiEvents.size(), 2);
    if (storage.size() < words)
        storage.resize(words);
    // This must come before the pointers are copied, since it clears the first two slots.
    auto* header = ::new (static_cast<void*>(storage.data())) vst::VstEvents{};
    header->numEvents = static_cast<vst::VstInt32>(midiEvents.size());
    auto* pointers = reinterpret_cast<unsigned char*>(storage.data()) + offsetof(vst::VstEvents, events);
    for (std::size_t i = 0; i < midiEvents.size(); ++i) {
        auto* event = reinterpret_cast<vst::VstEvent*>(&midiEvents[i]);
        // The copy goes by byte offset because the third pointer onwards lies beyond the array the
        // struct declares.
        std::memcpy(pointers + i * sizeof(event), &event, sizeof(event));
    }
    return header;
}

bool PluginHost::open(PluginEntry entry)
{
    // An instance still held from an earlier open is closed first, or its pointer would be lost.
    close();
    errorText.clear();
    vst::AEffect* candidate = entry ? entry(&offlineHostCallback) : nullptr;
    if (candidate == nullptr) {
        errorText = "the plug-in's entry function made no instance";
        return false;
    }
    if (candidate->magic != vst::kEffectMagic || candidate->dispatcher == nullptr) {
        errorText = "the plug-in's entry function returned a record that is not a plug-in's";
        return false;
    }
    // Stored only after the checks above, since dispatch calls through effect without testing it.
    effect = candidate;
    dispatch(vst::effOpen);
    if (effect->numOutputs < 2 || effect->processReplacing == nullptr || effect->setParameter == nullptr ||
        effect->getParameter == nullptr) {
        errorText = "the plug-in lacks two outputs or the replacing render call";
        // effOpen has already been sent, so the instance gets its effClose; close() leaves
        // errorText alone.
        close();
        return false;
    }
    return true;
}

void PluginHost::close()
{
    if (effect == nullptr)
        return;
    vst::AEffect* closing = effect;
    // Cleared before the call, so a second close() finds nothing to do and effClose goes out once.
    effect = nullptr;
    closing->dispatcher(closing, vst::effClose, 0, 0, nullptr, 0.0f);
}

vst::VstIntPtr PluginHost::dispatch(vst::VstInt32 opcode, vst::VstInt32 index, vst::VstIntPtr value,
                                    void* ptr, float opt) const
{
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

std::string PluginHost::text(vst::VstInt32 opcode, vst::VstInt32 index) const
{
    // The zeroed buffer yields an empty string if the plug-in writes nothing, and the forced final
    // zero ends the text at 255 characters.
    std::array<char, 256> buffer{};
    dispatch(opcode, index, 0, buffer.data());
    buffer.back() = '\0';
    return std::string(buffer.data());
}

void PluginHost::processEvents(HostEventList& events) const
{
    if (events.size() == 0)
        return;
    dispatch(vst::effProcessEvents, 0, 0, events.list());
}

void PluginHost::processReplacing(float** outputs, std::int32_t frames) const
{
    effect->processReplacing(effect, nullptr, outputs, frames);
}

void PluginHost::processDoubleReplacing(double** outputs, std::int32_t frames) const
{
    // open() doesn't require this entry; renderSong checks that it exists before choosing double
    // precision.
    effect->processDoubleReplacing(effect, nullptr, outputs, frames);
}

} // namespace korval
