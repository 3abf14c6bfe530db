// The host side of the plug-in interface: one instance made through its entry function and driven
// through its AEffect record, the way a sequencer drives it.
#pragma once

#include "host/PluginEntry.h"
#include "host/VstInterface.h"

#include <cstdint>
#include <string>
#include <vector>

namespace korval {

// A pointer to the entry function, or to another with its signature and calling convention.
using PluginEntry = decltype(&VSTPluginMain);

// The host's answers to the plug-in's calls: the interface version it speaks and yes to MIDI input.
vst::VstIntPtr KORVAL_VST_CALL offlineHostCallback(vst::AEffect* effect, vst::VstInt32 opcode,
                                                   vst::VstInt32 index, vst::VstIntPtr value, void* ptr,
                                                   float opt);

// The list handed to effProcessEvents: MIDI events of one block and the pointer array that the
// interface's event list carries behind its header.
class HostEventList {
public:
    void clear() { midiEvents.clear(); }
    void add(std::int32_t deltaFrames, std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
    std::size_t size() const { return midiEvents.size(); }
    const vst::VstMidiEvent& operator[](std::size_t i) const { return midiEvents[i]; }
    // The list as the plug-in reads it; valid until the next add or clear.
    vst::VstEvents* list();

private:
    std::vector<vst::VstMidiEvent> midiEvents;
    // Header and pointers in pointer-sized words: the count, the reserved word, then one pointer per event.
    std::vector<vst::VstIntPtr> storage;
};

// Owns one plug-in instance from the entry function to effClose. Every call runs on the thread that
// calls it; a render keeps one instance on one thread.
class PluginHost {
public:
    PluginHost() = default;
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;
    ~PluginHost() { close(); }

    // Calls the entry function with the offline host's callback. False, with error() saying why, when
    // it gives no instance or a record that is not a plug-in's.
    bool open(PluginEntry entry);
    void close();
    bool isOpen() const { return effect != nullptr; }
    const std::string& error() const { return errorText; }

    vst::AEffect& record() const { return *effect; }
    vst::VstIntPtr dispatch(vst::VstInt32 opcode, vst::VstInt32 index = 0, vst::VstIntPtr value = 0,
                            void* ptr = nullptr, float opt = 0.0f) const;
    // A text answer (names, labels, displayed values): the call writes into a zeroed buffer far larger
    // than the interface's limits, so a text that is not written reads back empty.
    std::string text(vst::VstInt32 opcode, vst::VstInt32 index = 0) const;

    bool canDoubleReplacing() const { return (effect->flags & vst::effFlagsCanDoubleReplacing) != 0; }

    void setSampleRate(float rate) const { dispatch(vst::effSetSampleRate, 0, 0, nullptr, rate); }
    void setBlockSize(std::int32_t frames) const { dispatch(vst::effSetBlockSize, 0, frames); }
    void resume() const { dispatch(vst::effMainsChanged, 0, 1); }
    void suspend() const { dispatch(vst::effMainsChanged, 0, 0); }
    void setProgram(std::int32_t program) const { dispatch(vst::effSetProgram, 0, program); }
    std::string programName() const { return text(vst::effGetProgramName); }
    void setParameter(std::int32_t index, float value) const { effect->setParameter(effect, index, value); }
    float getParameter(std::int32_t index) const { return effect->getParameter(effect, index); }
    std::string parameterName(std::int32_t index) const { return text(vst::effGetParamName, index); }
    std::string parameterLabel(std::int32_t index) const { return text(vst::effGetParamLabel, index); }
    std::string parameterDisplay(std::int32_t index) const { return text(vst::effGetParamDisplay, index); }

    void processEvents(HostEventList& events) const;
    void processReplacing(float** outputs, std::int32_t frames) const;
    void processDoubleReplacing(double** outputs, std::int32_t frames) const;

private:
    vst::AEffect* effect = nullptr;
    std::string errorText;
};

} // namespace korval
