// The instrument's host-facing operations: construction, programs, parameters, MIDI input, rendering.
#include "host/DrumPlugin.h"

#include "host/SubnormalFlush.h"

#include "dsp/Random.h"
#include "params/ParameterDisplay.h"
#include "params/ParameterTable.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korval {

using namespace vst;

namespace {

// 1/127 rounded to single precision: controller value 127 gives 1, 64 gives 0.503937.
constexpr float kControllerScale = 0.007874016f;

constexpr std::int32_t kAllSoundOffController = 123;

std::int32_t addFrames(std::int32_t frame, std::int32_t delay)
{
    const std::int64_t sum = static_cast<std::int64_t>(frame) + delay;
    return sum > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                          : static_cast<std::int32_t>(sum);
}

} // namespace

DrumPlugin::DrumPlugin(audioMasterCallback callback, LaneWidth width)
    : AudioEffectX(callback, kProgramCount, kParameterCount), engine(newDrumEngine(width))
{
    setNumInputs(0);
    setNumOutputs(2);
    setUniqueID(kUniqueId);
    canProcessReplacing();
    canDoubleReplacing();
    isSynth();

    if (engine != nullptr)
        engine->initEngine();
    setSampleRate(44100.0f);
    for (std::int32_t index = 0; index < kParameterCount; ++index)
        setParameter(index, kParameterTable[static_cast<std::size_t>(index)].defaultValue);
    setProgram(0);
    // Nothing else can hold the instance yet: the engine takes the values now.
    applyPendingChanges();
}

void DrumPlugin::setProgram(VstInt32 program)
{
    if (program < 0 || program >= kProgramCount)
        return;
    currentProgram.store(program, std::memory_order_relaxed);
    // Selecting a program restores its fixed name.
    programRenamed.store(false, std::memory_order_relaxed);
    pendingChanges.fetch_or(kProgramChanged, std::memory_order_release);
}

void DrumPlugin::setProgramName(char* name)
{
    const std::lock_guard<std::mutex> guard(programNameLock);
    copyText(programName.data(), name, kProgramNameLimit);
    programRenamed.store(true, std::memory_order_relaxed);
}

void DrumPlugin::getProgramName(char* name)
{
    const std::lock_guard<std::mutex> guard(programNameLock);
    if (programRenamed.load(std::memory_order_relaxed))
        copyText(name, programName.data(), kProgramNameLimit);
    else
        copyText(name,
                 kProgramNames[static_cast<std::size_t>(currentProgram.load(std::memory_order_relaxed))],
                 kProgramNameLimit);
}

void DrumPlugin::setParameter(VstInt32 index, float value)
{
    if (!isParameterIndex(index))
        return;
    parameters.set(index, value);
    // Release: the audio side that sees the mark sees the value stored before it.
    pendingChanges.fetch_or(std::uint64_t{1} << index, std::memory_order_release);
}

void DrumPlugin::applyPendingChanges()
{
    const std::uint64_t changes = pendingChanges.exchange(0, std::memory_order_acquire);
    if (changes == 0 || engine == nullptr)
        return;
    if ((changes & kProgramChanged) != 0) {
        // Programs hold no values of their own: every derived value is recomputed from the raw values,
        // which covers every marked index too.
        engineKit = currentKit();
        engine->changeKit(engineKit);
        for (std::int32_t index = 0; index < kParameterCount; ++index)
            engine->setParameter(index, parameters.get(index));
        return;
    }
    for (std::int32_t index = 0; index < kParameterCount; ++index)
        if ((changes & (std::uint64_t{1} << index)) != 0)
            engine->setParameter(index, parameters.get(index));
}

float DrumPlugin::getParameter(VstInt32 index)
{
    return parameters.get(index);
}

void DrumPlugin::getParameterName(VstInt32 index, char* text)
{
    const char* name = parameterName(index, currentProgram.load(std::memory_order_relaxed));
    if (name != kNoName)
        copyText(text, name, kParameterTextLimit);
}

void DrumPlugin::getParameterLabel(VstInt32 index, char* text)
{
    if (isParameterIndex(index))
        copyText(text, kParameterTable[static_cast<std::size_t>(index)].label, kParameterTextLimit);
}

void DrumPlugin::getParameterDisplay(VstInt32 index, char* text)
{
    if (isParameterIndex(index))
        copyText(text, formatParameterValue(parameters.get(index)).data(), kParameterTextLimit);
}

bool DrumPlugin::canParameterBeAutomated(VstInt32 index)
{
    return isParameterIndex(index);
}

void DrumPlugin::setSampleRate(float rate)
{
    // A rate below the lowest one (0, negative and NaN included) or an infinite rate would put the
    // filters' fixed frequencies past half the rate or poison every derived value; the current rate
    // stays instead.
    if (!(rate >= kLowestSampleRate && std::isfinite(rate)))
        return;
    exclusion.beginExclusive();
    // Changes the host made before this call act before it, as they would had they acted at once.
    applyPendingChanges();
    AudioEffectX::setSampleRate(rate);
    controllerQueue.clear();
    noteQueue.clear();
    if (engine != nullptr)
        engine->setSampleRate(rate);
    exclusion.endExclusive();
}

std::int32_t DrumPlugin::noteDelay(std::int32_t r, float rate, KitModel kit)
{
    // Longest delay per kit in seconds: about 1.2, 1.3 and 1.4 ms.
    constexpr std::array<float, kKitCount> kMaximumDelay = {0.0012f, 0.0013f, 0.0014f};
    // x in 0..1 (1/32767 rounded to single precision); y = (x + x^2) / 2 leans towards short delays.
    const float x = static_cast<float>(r) * 3.0518509e-5f;
    const float square = x * x;
    const float y = square + (x - square) * 0.5f;
    const float frames = y * rate * kMaximumDelay[static_cast<std::size_t>(kit)];
    // Truncated towards zero; held at the largest frame number for an absurdly high rate.
    if (!(frames < 2147483648.0f))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(frames);
}

VstInt32 DrumPlugin::processEvents(VstEvents* events)
{
    if (events == nullptr)
        return 0;
    const AudioSideCall call(exclusion);
    if (!call.entered())
        return 1;
    applyPendingChanges();
    for (VstInt32 i = 0; i < events->numEvents; ++i) {
        const VstEvent* event = events->events[i];
        if (event == nullptr || event->type != kVstMidiType)
            continue;
        queueMidiEvent(*reinterpret_cast<const VstMidiEvent*>(event));
    }
    return 1;
}

void DrumPlugin::queueMidiEvent(const VstMidiEvent& event)
{
    // The channel is ignored; data bytes are 7-bit. A record due before the block counts as due at
    // its first frame, so it cannot stop the cursor in front of every later record.
    const auto status = static_cast<std::int32_t>(static_cast<unsigned char>(event.midiData[0]));
    const std::int32_t data1 = static_cast<unsigned char>(event.midiData[1]) & 0x7F;
    const std::int32_t data2 = static_cast<unsigned char>(event.midiData[2]) & 0x7F;
    const std::int32_t frame = event.deltaFrames < 0 ? 0 : event.deltaFrames;

    switch (status & 0xF0) {
    case 0x90: // note-on, velocity 0 included; moved a random few frames later
        noteQueue.insertOrdered(data1, data2,
                                addFrames(frame, noteDelay(nextRandom(), sampleRate, engineKit)));
        break;
    case 0x80: // note-off: queued in frame order, does nothing when due
        noteQueue.insertOrdered(data1, 0, frame);
        break;
    case 0xB0:
        if (data1 == kAllSoundOffController) {
            if (engine != nullptr)
                engine->resetVoices();
        } else {
            controllerQueue.insertOrdered(data1, data2, frame);
        }
        break;
    case 0xE0: // pitch bend: number 0, which sets no parameter
        controllerQueue.insertOrdered(0, data2, frame);
        break;
    default:
        break;
    }
}

void DrumPlugin::applyControllerEvents(std::int32_t frame)
{
    QueuedEvent record;
    while (controllerQueue.popAt(frame, record)) {
        const std::int32_t index = parameterForController(record.number);
        if (index < 0)
            continue;
        // The controller acts at its frame: raw value and derived values at once. A mark the host left
        // for the same index meanwhile recomputes from this raw value, so the two always agree.
        const float value = static_cast<float>(record.value) * kControllerScale;
        parameters.set(index, value);
        engine->setParameter(index, value);
    }
}

void DrumPlugin::triggerNotes(std::int32_t frame)
{
    QueuedEvent record;
    while (noteQueue.popAt(frame, record))
        engine->triggerNote(engineKit, record.number, record.value);
}

template <typename T> void DrumPlugin::renderBlock(T** outputs, VstInt32 sampleFrames)
{
    // Without both output buffers, or with a negative count, the call is a block of 0 frames: nothing
    // is written, controller records are dropped and note records stay as they are.
    std::int32_t frames = sampleFrames > 0 ? sampleFrames : 0;
    T* left = nullptr;
    T* right = nullptr;
    if (outputs != nullptr) {
        left = outputs[0];
        right = outputs[1];
    }
    if (left == nullptr || right == nullptr)
        frames = 0;

    const AudioSideCall call(exclusion);
    if (!call.entered() || engine == nullptr) {
        // A sample-rate change or another audio-side call is running: silence, without waiting. (An
        // instance without an engine renders silence too.)
        std::fill(left, left + frames, T(0));
        std::fill(right, right + frames, T(0));
        return;
    }
    applyPendingChanges();
    FrameEvents events{*this};
    if constexpr (std::is_same_v<T, float>)
        engine->render(engineKit, left, right, frames, events);
    else
        engine->renderDouble(engineKit, left, right, frames, events);
    flushSubnormals(left, frames);
    flushSubnormals(right, frames);
    controllerQueue.clear();
    noteQueue.carryOver(frames);
}

void DrumPlugin::processReplacing(float**, float** outputs, VstInt32 sampleFrames)
{
    renderBlock(outputs, sampleFrames);
}

void DrumPlugin::processDoubleReplacing(double**, double** outputs, VstInt32 sampleFrames)
{
    renderBlock(outputs, sampleFrames);
}

bool DrumPlugin::getEffectName(char* name)
{
    copyText(name, kEffectName, kEffectNameLimit);
    return true;
}

bool DrumPlugin::getVendorString(char* text)
{
    copyText(text, kVendorString, kVendorStringLimit);
    return true;
}

bool DrumPlugin::getProductString(char* text)
{
    copyText(text, kProductString, kProductStringLimit);
    return true;
}

} // namespace korval
