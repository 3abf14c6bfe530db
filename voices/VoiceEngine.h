// The voice engine: shared state, the instrument groups, the note service and one frame loop per kit
// and precision.
#pragma once

#include "dsp/Random.h"
#include "dsp/StereoOnePoleHighPass.h"
#include "voices/BassDrum.h"
#include "voices/Clap.h"
#include "voices/Cymbals.h"
#include "voices/HiHats.h"
#include "voices/KitModel.h"
#include "voices/RecordingSet.h"
#include "voices/RimshotGroup.h"
#include "voices/SharedState.h"
#include "voices/SnareDrum.h"
#include "voices/StereoMix.h"
#include "voices/Toms.h"

#include <cstdint>
#include <type_traits>

namespace korval {

inline constexpr std::int32_t kLowestNote = 35;
inline constexpr std::int32_t kHighestNote = 51;

class VoiceEngine {
public:
    // Builds the tables, loads the samples and binds oscillators and players; true on success. Until it
    // has succeeded the engine renders silence and ignores notes. Called once, at construction.
    // lookup finds the recordings; tests pass one that fails.
    bool initEngine(RecordingLookup lookup = findRecording);

    // Recomputes everything that depends on the rate and silences every voice. The caller passes a
    // finite positive rate and clears its event queues.
    void setSampleRate(float sampleRate);

    // Silences every envelope, gate, filter and sample player of every group. Oscillator phases, the
    // bass drum's voice index, the velocity table and all parameter values stay.
    void resetVoices();

    // A program change: silences every voice and prepares what the new kit binds differently.
    void changeKit(KitModel kit);

    // Limits value to 0..1 (NaN counts as 0), keeps it for the triggers and has the owning group
    // recompute its derived values. Indices outside 0..47 are ignored.
    void setParameter(std::int32_t index, float value);

    // The note service for one record: velocity 0 and notes outside 35..51 are skipped; otherwise the
    // velocity (1..127) goes into the instrument's slot and the kit's trigger runs.
    void triggerNote(KitModel kit, std::int32_t note, std::int32_t velocity);

    // Renders frames samples into left and right (overwritten, never added to). events(i) is called
    // once at the start of every frame i, before any audio of that frame: it applies the controller
    // records and then the note records due at i. Nothing is written when frames <= 0.
    template <typename FrameEvents>
    void process(KitModel kit, float* left, float* right, std::int32_t frames, FrameEvents&& events)
    {
        renderKit<float>(kit, left, right, frames, events);
    }
    template <typename FrameEvents>
    void processDouble(KitModel kit, double* left, double* right, std::int32_t frames, FrameEvents&& events)
    {
        renderKit<double>(kit, left, right, frames, events);
    }

    // The frame's noise value from one draw r (0..32767): r * c - 1 formed in double precision.
    template <KitModel Kit, typename T> static T whiteNoise(std::int32_t r)
    {
        if constexpr (Kit == KitModel::House && std::is_same_v<T, double>) {
            // The double-precision House loop scales by 1/16383 in double precision.
            return static_cast<double>(r) * (1.0 / 16383.0) - 1.0;
        } else {
            // Every other loop scales by 1/16383 rounded to single precision; the single path then
            // rounds the result to single precision.
            const double noise = static_cast<double>(r) * static_cast<double>(1.0f / 16383.0f) - 1.0;
            return static_cast<T>(noise);
        }
    }

    const SharedState& sharedState() const { return state; }
    const BassDrum& bassDrumGroup() const { return bassDrum; }
    const SnareDrum& snareDrumGroup() const { return snareDrum; }
    const Toms& tomsGroup() const { return toms; }
    const HiHats& hiHatsGroup() const { return hiHats; }
    const Cymbals& cymbalsGroup() const { return cymbals; }
    bool isReady() const { return ready; }

private:
    template <typename T, typename FrameEvents>
    void renderKit(KitModel kit, T* left, T* right, std::int32_t frames, FrameEvents& events)
    {
        if (frames <= 0 || left == nullptr || right == nullptr)
            return;
        if (!ready) {
            renderSilence(left, right, frames, events);
            return;
        }
        switch (kit) {
        case KitModel::House:
            renderFrames<KitModel::House>(left, right, frames, events);
            break;
        case KitModel::Elektro:
            renderFrames<KitModel::Elektro>(left, right, frames, events);
            break;
        case KitModel::Classic:
            renderFrames<KitModel::Classic>(left, right, frames, events);
            break;
        default:
            renderSilence(left, right, frames, events);
            break;
        }
    }

    // One kit's frame loop, specialised at compile time so no frame decides on the kit.
    template <KitModel Kit, typename T, typename FrameEvents>
    void renderFrames(T* left, T* right, std::int32_t frames, FrameEvents& events)
    {
        for (std::int32_t i = 0; i < frames; ++i) {
            events(i);
            // One draw every frame, after the triggers' own draws, whether or not anything reads it:
            // the order of draws fixes every random value that follows.
            const T w = whiteNoise<Kit, T>(nextRandom());
            if constexpr (Kit == KitModel::Elektro)
                stepSquareBank<T>();

            StereoMix<T> mix;
            bassDrum.renderBassDrum<Kit>(state, w, mix);
            snareDrum.renderSnare<Kit>(state, w, mix);
            toms.renderToms<Kit>(state, w, mix);
            rim.renderRim<Kit>(state, w, mix);
            clap.renderClap<Kit>(state, w, mix);
            if constexpr (Kit == KitModel::House) {
                // The House hats, crash and ride share one high-passed bus.
                StereoMix<T> cymbalBus;
                hiHats.renderHats<Kit>(state, w, cymbalBus);
                cymbals.renderCrash<Kit>(state, w, cymbalBus);
                cymbals.renderRide<Kit>(state, w, cymbalBus);
                renderCymbalBus(cymbalBus, mix);
            } else {
                hiHats.renderHats<Kit>(state, w, mix);
                cymbals.renderCrash<Kit>(state, w, mix);
                cymbals.renderRide<Kit>(state, w, mix);
            }

            const T gain = state.values<T>().masterGain;
            left[i] = mix.left * gain;
            right[i] = mix.right * gain;
        }
    }

    // Output of an engine whose initialisation failed: events are still served (controllers change
    // parameters; notes are ignored), every sample is 0.
    template <typename T, typename FrameEvents>
    void renderSilence(T* left, T* right, std::int32_t frames, FrameEvents& events)
    {
        for (std::int32_t i = 0; i < frames; ++i) {
            events(i);
            left[i] = T(0);
            right[i] = T(0);
        }
    }

    // Elektro only: one step of the shared square-oscillator bank at its own pitch (multiplier 1),
    // before any instrument reads it.
    template <typename T> void stepSquareBank()
    {
        if constexpr (std::is_same_v<T, float>)
            state.squareBank.process(1.0f, state.singleValues.invSampleRate);
        else
            state.squareBank.processDouble(1.0, state.doubleValues.invSampleRate);
    }

    // House only: the hats, crash and ride pairs summed in bus go through the cymbal high-pass and
    // its two outputs are added to mix.
    template <typename T> void renderCymbalBus(const StereoMix<T>& bus, StereoMix<T>& mix)
    {
        if constexpr (std::is_same_v<T, float>) {
            cymbalHighPass.process(bus.left, bus.right);
            mix.left += cymbalHighPass.leftOutput();
            mix.right += cymbalHighPass.rightOutput();
        } else {
            cymbalHighPass.processDouble(bus.left, bus.right);
            mix.left += cymbalHighPass.leftOutputDouble();
            mix.right += cymbalHighPass.rightOutputDouble();
        }
    }

    template <KitModel Kit> void triggerInKit(std::int32_t note, std::int32_t velocity);
    void setMasterLevel(float u);

    SharedState state;
    StereoOnePoleHighPass cymbalHighPass; // the House cymbal bus, 300 Hz
    BassDrum bassDrum;
    SnareDrum snareDrum;
    Toms toms;
    RimshotGroup rim;
    Clap clap;
    HiHats hiHats;
    Cymbals cymbals;
    RecordingSet recordings; // crash, ride and hi-hat recordings for the House players
    bool ready = false;
};

} // namespace korval
