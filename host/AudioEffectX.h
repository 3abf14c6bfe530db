// Our base for a plug-in instance: fills the descriptor record, turns dispatcher operations into
// virtual calls and gives the plain answers for everything a plug-in does not override.
#pragma once

#include "host/VstInterface.h"

#include <atomic>

namespace korval {

class AudioEffectX {
public:
    // Stores the host callback (null when the engine runs without a host) and fills the descriptor:
    // 1 input and 2 outputs until the plug-in says otherwise, version 1, ioRatio 1, no flags.
    AudioEffectX(vst::audioMasterCallback hostCallback, vst::VstInt32 programCount,
                 vst::VstInt32 parameterCount);
    virtual ~AudioEffectX() = default;
    AudioEffectX(const AudioEffectX&) = delete;
    AudioEffectX& operator=(const AudioEffectX&) = delete;

    vst::AEffect* getAeffect() { return &effect; }

    // Any thread. The entry points of the descriptor record take no lock: each operation is made safe to
    // call from any thread by the plug-in itself (see DrumPlugin), so the audio thread never waits for
    // another thread's call.
    virtual vst::VstIntPtr dispatcher(vst::VstInt32 opcode, vst::VstInt32 index, vst::VstIntPtr value,
                                      void* ptr, float opt);

    // The host-facing operations with the interface's names. Unless noted they run on whatever thread
    // the host calls from.
    virtual void open() {}
    virtual void close() {}
    virtual void suspend() {}
    // Asks the host for MIDI when the instance is an instrument; skipped without a host.
    virtual void resume();
    virtual void setProgram(vst::VstInt32 program) { currentProgram = program; }
    virtual vst::VstInt32 getProgram() { return currentProgram.load(std::memory_order_relaxed); }
    virtual void setProgramName(char*) {}
    virtual void getProgramName(char* name);
    virtual void getParameterLabel(vst::VstInt32, char*) {}
    virtual void getParameterDisplay(vst::VstInt32, char*) {}
    virtual void getParameterName(vst::VstInt32, char*) {}
    virtual void setParameter(vst::VstInt32, float) {}
    virtual float getParameter(vst::VstInt32) { return 0.0f; }
    virtual bool canParameterBeAutomated(vst::VstInt32) { return false; }
    virtual void setSampleRate(float rate) { sampleRate = rate; }
    // Nothing depends on the block size: a block of any length renders the same samples.
    virtual void setBlockSize(vst::VstInt32) {}
    virtual vst::VstInt32 processEvents(vst::VstEvents*) { return 0; }
    virtual bool getEffectName(char*) { return false; }
    virtual bool getVendorString(char*) { return false; }
    virtual bool getProductString(char*) { return false; }
    virtual vst::VstInt32 getVendorVersion() { return 0; }
    virtual vst::VstInt32 canDo(char*) { return 0; }
    virtual vst::VstInt32 getPlugCategory();
    virtual vst::VstInt32 getVstVersion() { return vst::kInterfaceVersion; }

    // Audio thread. Write outputs[0] and outputs[1] for sampleFrames frames.
    virtual void processReplacing(float**, float**, vst::VstInt32) {}
    virtual void processDoubleReplacing(double**, double**, vst::VstInt32) {}

protected:
    void setNumInputs(vst::VstInt32 inputs) { effect.numInputs = inputs; }
    void setNumOutputs(vst::VstInt32 outputs) { effect.numOutputs = outputs; }
    void setUniqueID(vst::VstInt32 id) { effect.uniqueID = id; }
    void canProcessReplacing() { effect.flags |= vst::effFlagsCanReplacing; }
    void canDoubleReplacing() { effect.flags |= vst::effFlagsCanDoubleReplacing; }
    void isSynth() { effect.flags |= vst::effFlagsIsSynth; }

    // Calls the host, or answers 0 when there is none.
    vst::VstIntPtr callHost(vst::VstInt32 opcode, vst::VstInt32 index, vst::VstIntPtr value, void* ptr,
                            float opt);

    vst::audioMasterCallback hostCallback = nullptr;
    float sampleRate = 44100.0f;
    vst::VstInt32 programCount = 0;
    vst::VstInt32 parameterCount = 0;
    std::atomic<vst::VstInt32> currentProgram{0}; // the program the host last selected

private:
    static vst::VstIntPtr KORVAL_VST_CALL dispatchEntry(vst::AEffect* effect, vst::VstInt32 opcode,
                                                        vst::VstInt32 index, vst::VstIntPtr value, void* ptr,
                                                        float opt);
    static void KORVAL_VST_CALL processEntry(vst::AEffect* effect, float** inputs, float** outputs,
                                             vst::VstInt32 sampleFrames);
    static void KORVAL_VST_CALL processReplacingEntry(vst::AEffect* effect, float** inputs, float** outputs,
                                                      vst::VstInt32 sampleFrames);
    static void KORVAL_VST_CALL processDoubleReplacingEntry(vst::AEffect* effect, double** inputs,
                                                            double** outputs, vst::VstInt32 sampleFrames);
    static void KORVAL_VST_CALL setParameterEntry(vst::AEffect* effect, vst::VstInt32 index, float value);
    static float KORVAL_VST_CALL getParameterEntry(vst::AEffect* effect, vst::VstInt32 index);
    static AudioEffectX* instanceOf(vst::AEffect* effect);

    vst::AEffect effect{};
};

} // namespace korval
