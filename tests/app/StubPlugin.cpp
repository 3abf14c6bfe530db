// The stand-in plug-in behind the entry function stub::entry.
#include "StubPlugin.h"

#include "dsp/Random.h"

#include <cstdio>
#include <mutex>

namespace korval::stub {

namespace {

// Guards the two variables below, as the plug-in may run on a thread other than the test's.
std::mutex logMutex;
Behaviour currentBehaviour;
Log currentLog;

// One plug-in instance, made by entry and deleted on effClose. It keeps its own copy of the
// behaviour, so a later reset doesn't change how it sounds.
struct Instance {
    vst::AEffect effect{};
    vst::audioMasterCallback host = nullptr;
    Behaviour behaviour;
    // Song frame at which the next block begins.
    std::int64_t blockStart = 0;
    std::vector<std::int64_t> soundStarts;
    // Events of the coming block, held back because its length isn't known until it is rendered.
    std::vector<ReceivedEvent> pending;
};

Instance* instanceOf(vst::AEffect* effect)
{
    return static_cast<Instance*>(effect->object);
}

// Takes logMutex, which is not recursive: calling this while holding the lock would deadlock.
void note(const std::string& call)
{
    std::lock_guard<std::mutex> lock(logMutex);
    currentLog.calls.push_back(call);
}

std::string withNumber(const char* name, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%s %g", name, value);
    return text;
}

vst::VstIntPtr KORVAL_VST_CALL dispatcher(vst::AEffect* effect, vst::VstInt32 opcode, vst::VstInt32 index,
                                          vst::VstIntPtr value, void* ptr, float opt)
{
    Instance* instance = instanceOf(effect);
    switch (opcode) {
    case vst::effOpen:
        note("open");
        return 0;
    case vst::effClose: {
        note("close");
        // effect is a member of this instance, so neither may be used after this.
        delete instance;
        std::lock_guard<std::mutex> lock(logMutex);
        --currentLog.liveInstances;
        return 1;
    }
    case vst::effSetSampleRate:
        note(withNumber("sampleRate", static_cast<double>(opt)));
        return 0;
    case vst::effSetBlockSize:
        note(withNumber("blockSize", static_cast<double>(value)));
        return 0;
    case vst::effSetProcessPrecision:
        note(withNumber("precision", static_cast<double>(value)));
        return 0;
    case vst::effMainsChanged:
        note(withNumber("mains", static_cast<double>(value)));
        if (value != 0 && instance->host != nullptr) {
            // The host is called without the lock held.
            const vst::VstIntPtr answer =
                instance->host(effect, vst::audioMasterWantMidi, 0, 1, nullptr, 0.0f);
            std::lock_guard<std::mutex> lock(logMutex);
            currentLog.wantMidiAnswer = answer;
        }
        return 0;
    case vst::effSetProgram:
        note(withNumber("program", static_cast<double>(value)));
        return 0;
    case vst::effGetParamName:
        // Room for 8 characters and the terminating zero, the length VST allows; longer text is
        // cut.
        std::snprintf(static_cast<char*>(ptr), 9, "%s", index < 2 ? "Bass" : index == 2 ? "Low Tom" : "");
        return 0;
    case vst::effGetParamLabel:
        std::snprintf(static_cast<char*>(ptr), 9, "%s", index == 0 ? "Level" : "Tune");
        return 0;
    case vst::effProcessEvents: {
        const auto* list = static_cast<const vst::VstEvents*>(ptr);
        note(withNumber("events", list->numEvents));
        const auto* pointers = reinterpret_cast<vst::VstEvent* const*>(
            reinterpret_cast<const unsigned char*>(list) + offsetof(vst::VstEvents, events));
        for (vst::VstInt32 i = 0; i < list->numEvents; ++i) {
            const vst::VstEvent* event = pointers[i];
            if (event->type != vst::kVstMidiType)
                continue;
            const auto* midi = reinterpret_cast<const vst::VstMidiEvent*>(event);
            ReceivedEvent received;
            received.deltaFrames = midi->deltaFrames;
            // Events arrive before the block they belong to is rendered, so blockStart is still
            // its first frame: delta 1 in the second block of 64 is frame 65.
            received.frame = instance->blockStart + midi->deltaFrames;
            received.status = static_cast<std::uint8_t>(midi->midiData[0]);
            received.data1 = static_cast<std::uint8_t>(midi->midiData[1]);
            received.data2 = static_cast<std::uint8_t>(midi->midiData[2]);
            instance->pending.push_back(received);
            // Velocity 0 makes a note-on a note-off, which starts no sound.
            if ((received.status & 0xF0) == 0x90 && received.data2 > 0) {
                std::int64_t delay = instance->behaviour.delayFrames;
                // A number is drawn only when asked for, so other tests leave the thread's random
                // sequence where it is.
                if (instance->behaviour.randomDelay)
                    delay += nextRandom() % 50;
                instance->soundStarts.push_back(received.frame + delay);
            }
        }
        return 1;
    }
    case vst::effGetEffectName:
        std::snprintf(static_cast<char*>(ptr), 33, "%s", "Stub");
        return 1;
    default:
        return 0;
    }
}

void KORVAL_VST_CALL setParameter(vst::AEffect*, vst::VstInt32 index, float value)
{
    char text[64];
    std::snprintf(text, sizeof text, "param %d %g", index, static_cast<double>(value));
    note(text);
}

float KORVAL_VST_CALL getParameter(vst::AEffect*, vst::VstInt32)
{
    return 0.5f;
}

// Serves both precisions. Logs the block and the events waiting for it, writes the sound, and
// moves blockStart on last, as the frame numbers in the loop count from it.
template <typename Sample>
void render(vst::AEffect* effect, Sample** outputs, vst::VstInt32 frames, const char* name)
{
    Instance* instance = instanceOf(effect);
    {
        std::lock_guard<std::mutex> lock(logMutex);
        // Not through note(), which would take the lock again.
        currentLog.calls.push_back(withNumber(name, frames));
        for (ReceivedEvent& event : instance->pending) {
            event.blockFrames = frames;
            currentLog.events.push_back(event);
        }
        currentLog.framesRendered += frames;
    }
    instance->pending.clear();
    const Behaviour& behaviour = instance->behaviour;
    for (vst::VstInt32 i = 0; i < frames; ++i) {
        const std::int64_t frame = instance->blockStart + i;
        bool sounding = behaviour.endless;
        // Notes that overlap do not add up. With soundFrames 300, a start at 1040 sounds through
        // 1339.
        for (std::int64_t start : instance->soundStarts)
            sounding = sounding || (frame >= start && frame < start + behaviour.soundFrames);
        const double value = behaviour.endless ? 1e-9 : behaviour.level;
        outputs[0][i] = static_cast<Sample>(sounding ? value : 0.0);
        // The right channel is the left one negated, so the two can be told apart.
        outputs[1][i] = static_cast<Sample>(sounding ? -value : 0.0);
    }
    instance->blockStart += frames;
}

void KORVAL_VST_CALL processReplacing(vst::AEffect* effect, float**, float** outputs, vst::VstInt32 frames)
{
    render(effect, outputs, frames, "process");
}

void KORVAL_VST_CALL processDoubleReplacing(vst::AEffect* effect, double**, double** outputs,
                                            vst::VstInt32 frames)
{
    render(effect, outputs, frames, "processDouble");
}

} // namespace

// Clears the count of live instances too; call it with no instance open, or its later closing
// would take the count below zero.
void reset(const Behaviour& behaviour)
{
    std::lock_guard<std::mutex> lock(logMutex);
    currentBehaviour = behaviour;
    currentLog = Log{};
}

// Returned without the lock, so read it once the render has ended.
Log& log()
{
    return currentLog;
}

vst::AEffect* entry(vst::audioMasterCallback host)
{
    // No instance exists yet, hence the null effect. The host is asked before the lock is taken.
    const vst::VstIntPtr version = host(nullptr, vst::audioMasterVersion, 0, 0, nullptr, 0.0f);
    std::lock_guard<std::mutex> lock(logMutex);
    currentLog.versionAnswer = version;
    if (!currentBehaviour.makeInstance)
        return nullptr;
    auto* instance = new Instance;
    instance->host = host;
    instance->behaviour = currentBehaviour;
    vst::AEffect& effect = instance->effect;
    effect.magic = vst::kEffectMagic;
    effect.dispatcher = &dispatcher;
    effect.setParameter = &setParameter;
    effect.getParameter = &getParameter;
    effect.numPrograms = 3;
    effect.numParams = 4;
    effect.numOutputs = 2;
    effect.flags = vst::effFlagsCanReplacing | vst::effFlagsIsSynth;
    // The flag and the function pointer below have to agree.
    if (currentBehaviour.offerDouble)
        effect.flags |= vst::effFlagsCanDoubleReplacing;
    // instanceOf gets back from the effect to its instance through this.
    effect.object = instance;
    effect.processReplacing = &processReplacing;
    effect.processDoubleReplacing = currentBehaviour.offerDouble ? &processDoubleReplacing : nullptr;
    ++currentLog.liveInstances;
    // The address of a member: the instance lives until the host sends effClose.
    return &effect;
}

} // namespace korval::stub
