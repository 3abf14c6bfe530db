// Descriptor record, dispatcher and the entry points a host calls through the record.
#include "host/AudioEffectX.h"

#include "host/FloatingPointScope.h"
#include "params/HostText.h"

namespace korval {

using namespace vst;

// The record starts zeroed, so its flags and unique ID stay 0 until a derived constructor sets
// them through the protected setters. Both counts are kept twice: the record shows them to the
// host, while programCount also bounds effSetProgram in the dispatcher.
AudioEffectX::AudioEffectX(audioMasterCallback callback, VstInt32 programs, VstInt32 parameters)
    : hostCallback(callback), programCount(programs), parameterCount(parameters)
{
    effect.magic = kEffectMagic;
    effect.dispatcher = &AudioEffectX::dispatchEntry;
    effect.process = &AudioEffectX::processEntry;
    effect.setParameter = &AudioEffectX::setParameterEntry;
    effect.getParameter = &AudioEffectX::getParameterEntry;
    effect.numPrograms = programs;
    effect.numParams = parameters;
    effect.numInputs = 1;
    effect.numOutputs = 2;
    effect.ioRatio = 1.0f;
    // The entry points are static and receive only the record, so this back pointer is their one
    // way to the instance. Copying is deleted, which keeps a second object from carrying a record
    // that points at the first.
    effect.object = this;
    effect.version = 1;
    effect.processReplacing = &AudioEffectX::processReplacingEntry;
    // Both replacing pointers are filled in for every plug-in; the flags set by
    // canProcessReplacing() and canDoubleReplacing() declare which precisions it supports.
    effect.processDoubleReplacing = &AudioEffectX::processDoubleReplacingEntry;
}

void AudioEffectX::getProgramName(char* name)
{
    copyText(name, "", kProgramNameLimit);
}

// Reached through effMainsChanged with a nonzero value. An override that does not call this
// version drops the MIDI request.
void AudioEffectX::resume()
{
    // The answer is not used: MIDI then arrives through effProcessEvents.
    if ((effect.flags & effFlagsIsSynth) != 0)
        callHost(audioMasterWantMidi, 0, 1, nullptr, 0.0f);
}

// The flag is read at each call, so isSynth() in a derived constructor, which runs after this base
// is built, still counts.
VstInt32 AudioEffectX::getPlugCategory()
{
    // 2 is the interface's category of instruments, 0 "unknown".
    return (effect.flags & effFlagsIsSynth) != 0 ? 2 : 0;
}

VstIntPtr AudioEffectX::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    return hostCallback != nullptr ? hostCallback(&effect, opcode, index, value, ptr, opt) : 0;
}

// The meaning of index, value, ptr and opt depends on the opcode. Text operations get no buffer
// length, so each override must bound what it writes; a null buffer never reaches them.
VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    auto* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effOpen:
        open();
        return 0;
    case effClose:
        // Through the descriptor record the instance is deleted right after this answer.
        close();
        return 1;
    case effSetProgram:
        // The range is checked at full width, before narrowing. With a 64-bit VstIntPtr,
        // 4294967296 would otherwise narrow to 0 and select the first program.
        if (value >= 0 && value < programCount)
            setProgram(static_cast<VstInt32>(value));
        return 0;
    case effGetProgram:
        return getProgram();
    case effSetProgramName:
        if (text != nullptr)
            setProgramName(text);
        return 0;
    case effGetProgramName:
        if (text != nullptr)
            getProgramName(text);
        return 0;
    case effGetParamLabel:
        if (text != nullptr)
            getParameterLabel(index, text);
        return 0;
    case effGetParamDisplay:
        if (text != nullptr)
            getParameterDisplay(index, text);
        return 0;
    case effGetParamName:
        if (text != nullptr)
            getParameterName(index, text);
        return 0;
    case effSetSampleRate:
        // The rate travels in opt, the only floating-point argument; the block size below comes in
        // value.
        setSampleRate(opt);
        return 0;
    case effSetBlockSize:
        setBlockSize(static_cast<VstInt32>(value));
        return 0;
    case effMainsChanged:
        if (value == 0)
            suspend();
        else
            resume();
        return 0;
    case effIdentify:
        return kIdentifyAnswer;
    case effProcessEvents:
        return ptr != nullptr ? processEvents(static_cast<VstEvents*>(ptr)) : 0;
    case effCanBeAutomated:
        return canParameterBeAutomated(index) ? 1 : 0;
    case effGetPlugCategory:
        return getPlugCategory();
    case effGetEffectName:
        // The null test comes first, so the override is never called without a buffer; its false
        // becomes the answer 0.
        return text != nullptr && getEffectName(text) ? 1 : 0;
    case effGetVendorString:
        return text != nullptr && getVendorString(text) ? 1 : 0;
    case effGetProductString:
        return text != nullptr && getProductString(text) ? 1 : 0;
    case effGetVendorVersion:
        return getVendorVersion();
    case effCanDo:
        return text != nullptr ? canDo(text) : 0;
    case effGetVstVersion:
        return getVstVersion();
    case effGetCurrentMidiProgram:
        // Needs its own case, because the default answer 0 could be read as program index 0.
        return -1;
    // Here value carries an address, not a number. Each pointer is tested separately, since either
    // may be absent.
    case effGetSpeakerArrangement:
        // No arrangement of our own: both of the host's pointers are set to null.
        if (value != 0)
            *reinterpret_cast<void**>(value) = nullptr;
        if (ptr != nullptr)
            *static_cast<void**>(ptr) = nullptr;
        return 0;
    case effSetTotalSampleToProcess:
        return value;
    default:
        // Editor, chunk, bypass, precision and every unknown operation: no effect.
        return 0;
    }
}

AudioEffectX* AudioEffectX::instanceOf(AEffect* effect)
{
    // The cast back from void* is valid because the constructor stored a pointer of exactly this
    // base type.
    return effect != nullptr ? static_cast<AudioEffectX*>(effect->object) : nullptr;
}

VstIntPtr AudioEffectX::dispatchEntry(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                      void* ptr, float opt)
{
    // Declared first and so destroyed last: the scope spans the operation and, for effClose, the
    // deletion too.
    const FloatingPointScope environment;
    AudioEffectX* instance = instanceOf(effect);
    if (instance == nullptr)
        return 0;
    // The answer is kept in a local because the instance may be gone by the time it is returned.
    // Calling dispatcher() directly with effClose runs close() but deletes nothing.
    const VstIntPtr answer = instance->dispatcher(opcode, index, value, ptr, opt);
    // Once it sends effClose the host makes no further call on any thread.
    if (opcode == effClose)
        delete instance;
    return answer;
}

void AudioEffectX::processEntry(AEffect*, float**, float**, VstInt32)
{
    // The old accumulating call: this plug-in only renders through the replacing calls.
}

// Without an instance the output buffers are left untouched, not filled with silence.
void AudioEffectX::processReplacingEntry(AEffect* effect, float** inputs, float** outputs,
                                         VstInt32 sampleFrames)
{
    const FloatingPointScope environment;
    AudioEffectX* instance = instanceOf(effect);
    if (instance == nullptr)
        return;
    instance->processReplacing(inputs, outputs, sampleFrames);
}

void AudioEffectX::processDoubleReplacingEntry(AEffect* effect, double** inputs, double** outputs,
                                               VstInt32 sampleFrames)
{
    const FloatingPointScope environment;
    AudioEffectX* instance = instanceOf(effect);
    if (instance == nullptr)
        return;
    instance->processDoubleReplacing(inputs, outputs, sampleFrames);
}

// Parameter calls bypass the dispatcher, and the index is passed on unchecked, so the override
// must reject one out of range.
void AudioEffectX::setParameterEntry(AEffect* effect, VstInt32 index, float value)
{
    const FloatingPointScope environment;
    AudioEffectX* instance = instanceOf(effect);
    if (instance == nullptr)
        return;
    instance->setParameter(index, value);
}

float AudioEffectX::getParameterEntry(AEffect* effect, VstInt32 index)
{
    const FloatingPointScope environment;
    AudioEffectX* instance = instanceOf(effect);
    if (instance == nullptr)
        return 0.0f;
    return instance->getParameter(index);
}

} // namespace korval
