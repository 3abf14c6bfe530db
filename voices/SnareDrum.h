// Snare drum group (notes 38, 40): parameters 7..11, its trigger and frame render in each kit. Every
// kit has a tone layer and a noise layer (the snap):
//   House:   a shaped sine gliding down 0.05 octave, and noise through a low-pass and a high-pass at
//            one tunable frequency, both under one pitch-and-decay envelope.
//   Elektro: a shaped sine plus bright low-passed noise fading with the sweep, and noise band-limited
//            to 7.5 .. 15 kHz for the snap.
//   Classic: noise through a resonant low-pass for the tone, under a linear decay, and noise
//            band-limited to 5 .. 15 kHz under its own decay; the only kit that follows velocity.
#pragma once

#include "dsp/LaneSet.h"

#include "dsp/BiquadFilter.h"
#include "dsp/DecayEnvelope.h"
#include "dsp/ExpTable.h"
#include "dsp/FilterRun.h"
#include "dsp/LinearDecay.h"
#include "dsp/PitchDecayEnvelope.h"
#include "dsp/SampleVector.h"
#include "dsp/TwinLanes.h"
#include "dsp/WaveTable.h"
#include "dsp/WavetableOscillator.h"
#include "voices/BlockSteps.h"
#include "voices/FrameRun.h"
#include "voices/KitModel.h"
#include "voices/SharedState.h"
#include "voices/VelocityTable.h"

#include <cstdint>

namespace korval {
KORVAL_LANES_BEGIN

inline constexpr std::int32_t kSnareLevelIndex = parameterIndex(ParameterOwner::SnareDrum, "Snare", "Level");
inline constexpr std::int32_t kSnarePanIndex = parameterIndex(ParameterOwner::SnareDrum, "Snare", "Pan");
inline constexpr std::int32_t kSnareTuneIndex = parameterIndex(ParameterOwner::SnareDrum, "Snare", "Tune");
inline constexpr std::int32_t kSnareDecayIndex = parameterIndex(ParameterOwner::SnareDrum, "Snare", "Decay");
inline constexpr std::int32_t kSnareSnapIndex = parameterIndex(ParameterOwner::SnareDrum, "Snare", "Snap");

// The snare's derived parameter values in one precision.
template <typename T> struct SnareDrumLane {
    T levelHouse = T(0);         // 1.2 u^2
    T levelElektro = T(0);       // 0.9 u^2
    T levelClassic = T(0);       // 0.75 u^2
    T gainLeft = T(0);           // 1 - p^2
    T gainRight = T(0);          // 1 - (1 - p)^2
    T toneFrequency = T(0);      // Hz, Elektro oscillator and Classic tone filter: 272.22 Hz +-half an octave
    T houseToneFrequency = T(0); // Hz, House oscillator: 185 Hz +-half an octave
    T houseNoiseFrequency = T(0); // Hz, House snap filters: 4000 Hz +-half an octave
    T snap = T(0);                // Snap u itself: level of the noise layer
};

class SnareDrum {
public:
    // 2450/9 Hz, the Elektro and Classic tone at Tune 0.5; its single-precision rounding is 272.22223.
    template <typename T> static constexpr T kToneFrequency = T(272.22222222);

    // Engine initialisation: the tone oscillator reads the shaped sine.
    void bindOscillators(const WaveTable& shapedSine) { snareOscillator.bind(shapedSine); }

    // Derived values of one of parameters 7..11 from its limited value u, both precisions: the single
    // copy in single-precision arithmetic on u, the double copy in double arithmetic on u widened.
    // Decay is read from the shared parameter values at each trigger instead.
    void setParameter(const SharedState& shared, std::int32_t index, float u);

    // Starts a hit; the velocity is already in the snare slot. With d the raw Decay value the envelope
    // times use d' = 2d - d^2, formed in single precision for both render paths, like every time below.
    template <KitModel Kit> void triggerSnare(const SharedState& shared, std::int32_t)
    {
        const float scaleF = shared.singleValues.envelopeRateScale;
        const double scaleD = shared.doubleValues.envelopeRateScale;
        const float d = shared.parameter(kSnareDecayIndex);
        const float decay = 2.0f * d - d * d;
        if constexpr (Kit == KitModel::House) {
            snareEnvelope.trigger(0.24f, decay * 0.25f + 0.125f, 0.0f, scaleF, scaleD);
            snareOscillator.restart();
        } else if constexpr (Kit == KitModel::Elektro) {
            snareEnvelope.trigger(0.04f, decay * 0.35f + 0.05f, 0.0f, scaleF, scaleD);
            snareOscillator.restart();
        } else {
            snareToneDecay.trigger((decay + 1.0f) * 0.1f, scaleF, scaleD);
            snareNoiseEnvelope.trigger(decay * 0.225f + 0.125f, scaleF, scaleD);
            // The tone filter rings on from the previous hit; only the snap filters start empty.
        }
        snareNoiseLowPass.clearHistory();
        snareNoiseHighPass.clearHistory();
    }

    // The snare for every frame of a run, adding frame i's sample to left[i] and right[i]; nothing runs
    // while the kit's gating envelope is silent. A gating envelope that has fallen silent stays so until
    // the next trigger, which cannot come inside a run.
    template <KitModel Kit, typename T>
    [[gnu::noinline]] void renderSnareRun(const SharedState& shared, const RunInputs<T>& in, T* left,
                                          T* right)
    {
        if constexpr (Kit == KitModel::House)
            renderHouse(shared, in, left, right);
        else if constexpr (Kit == KitModel::Elektro)
            renderElektro(shared, in, left, right);
        else
            renderClassic(shared, in, left, right);
    }

    // Silences every envelope and clears every filter; the oscillator phase stays.
    void reset();

    template <typename T> const SnareDrumLane<T>& derived() const
    {
        return laneFor<T>(singleLane, doubleLane);
    }

private:
    template <typename T>
    static void derive(SnareDrumLane<T>& lane, const SharedState& shared, std::int32_t index, T u);

    // Gated by the amplitude of snareEnvelope; the tone sounds only during the sweep, while the snap
    // holds through the sweep and then decays. The envelope's outputs come first, up to the frame where
    // it falls silent; then the oscillator and the two snap filters (which hold their frequency, so one
    // update each serves the run) run side by side in one loop; then the mix goes several frames at a
    // time. Each frame gets what the frame-by-frame render gives it.
    template <typename T>
    void renderHouse(const SharedState& shared, const RunInputs<T>& in, T* left, T* right)
    {
        if (snareEnvelope.amplitude<T>() == T(0))
            return;
        const SnareDrumLane<T>& lane = derived<T>();
        const EngineValues<T>& values = shared.values<T>();
        const T toneFrequency = lane.houseToneFrequency;
        const T snap = lane.snap;
        const T level = lane.levelHouse;
        T amplitude[kMaxRunFrames];
        T pitch[kMaxRunFrames];
        T tone[kMaxRunFrames];
        T low[kMaxRunFrames];
        T out[kMaxRunFrames];
        const std::int32_t frames = snareEnvelope.outputsRun(amplitude, pitch, in.count);
        updateLowPass(snareNoiseLowPass, lane.houseNoiseFrequency, T(0.025), values, shared.trigTable);
        updateHighPass(snareNoiseHighPass, lane.houseNoiseFrequency, T(0.025), T(1), values,
                       shared.trigTable);
        WavetableOscillator oscillator = snareOscillator;
        const T halfSampleRate = values.halfSampleRate;
        // The tone's frequency follows the pitch output alone, which holds once the sweep is over.
        bool frequencyKnown = false;
        T frequencyOf = T(0);
        T frequency = T(0);
        biquadSeriesRunWhile(
            snareNoiseLowPass, snareNoiseHighPass, in.noise, low, out,
            frames, [&](std::int32_t i) __attribute__((always_inline)) {
                const T p = pitch[i];
                if (!frequencyKnown || !(p == frequencyOf)) {
                    frequency = shared.expTable.lookup(p * T(0.05)) * toneFrequency;
                    frequencyOf = p;
                    frequencyKnown = true;
                }
                tone[i] = oscillator.step<T>(frequency, halfSampleRate);
                return true;
            });
        snareOscillator = oscillator;
        // Frame i's sample (high snap a + tone p 0.25) level, added with its pan gains as addPannedRun
        // adds it, several frames at a time.
        const T gainLeft = lane.gainLeft;
        const T gainRight = lane.gainRight;
        forFramesInLanes<T>(
            0, frames, [&](auto lanes, std::int32_t i) __attribute__((always_inline)) {
                using S = decltype(lanes);
                const S sample = (lanesAt<S>(out + i) * lanesOf<S>(snap) * lanesAt<S>(amplitude + i) +
                                  lanesAt<S>(tone + i) * lanesAt<S>(pitch + i) * lanesOf<S>(T(0.25))) *
                                 lanesOf<S>(level);
                addPannedLanes(sample, gainLeft, gainRight, left + i, right + i);
            });
    }

    // Gated by the amplitude of snareEnvelope; the tone (oscillator plus low-passed noise) fades with
    // the sweep, which adds up to 1 Hz to the oscillator.
    template <typename T>
    void renderElektro(const SharedState& shared, const RunInputs<T>& in, T* left, T* right)
    {
        if (snareEnvelope.amplitude<T>() == T(0))
            return;
        const SnareDrumLane<T>& lane = derived<T>();
        const EngineValues<T>& values = shared.values<T>();
        const T toneFrequency = lane.toneFrequency;
        const T snap = lane.snap;
        const T level = lane.levelElektro;
        // The envelope, the oscillator and the two snap filters run side by side in one loop up to the
        // frame where the envelope falls silent, then the mix goes several frames at a time. Each
        // frame gets what the frame-by-frame render gives it.
        T amplitude[kMaxRunFrames];
        T pitch[kMaxRunFrames];
        T tone[kMaxRunFrames];
        T low[kMaxRunFrames];
        T out[kMaxRunFrames];
        updateLowPass(snareNoiseLowPass, T(15000), T(0), values, shared.trigTable);
        updateHighPass(snareNoiseHighPass, T(7500), T(0), T(1), values, shared.trigTable);
        PitchDecayEnvelope envelope = snareEnvelope;
        WavetableOscillator oscillator = snareOscillator;
        const T halfSampleRate = values.halfSampleRate;
        const std::int32_t frames = biquadSeriesRunWhile(
            snareNoiseLowPass, snareNoiseHighPass, in.noise, low, out,
            in.count, [&](std::int32_t i) __attribute__((always_inline)) {
                const T a = envelope.amplitude<T>();
                if (a == T(0))
                    return false;
                const T p = envelope.pitch<T>();
                amplitude[i] = a;
                pitch[i] = p;
                tone[i] = oscillator.step<T>(toneFrequency + p, halfSampleRate);
                envelope.step<T>();
                return true;
            });
        snareEnvelope = envelope;
        snareOscillator = oscillator;
        // Frame i's sample (high snap a + (tone + low) p 0.5) level, added with its pan gains as
        // addPannedRun adds it, several frames at a time.
        const T gainLeft = lane.gainLeft;
        const T gainRight = lane.gainRight;
        forFramesInLanes<T>(
            0, frames, [&](auto lanes, std::int32_t i) __attribute__((always_inline)) {
                using S = decltype(lanes);
                const S sample = (lanesAt<S>(out + i) * lanesOf<S>(snap) * lanesAt<S>(amplitude + i) +
                                  (lanesAt<S>(tone + i) + lanesAt<S>(low + i)) * lanesAt<S>(pitch + i) *
                                      lanesOf<S>(T(0.5))) *
                                 lanesOf<S>(level);
                addPannedLanes(sample, gainLeft, gainRight, left + i, right + i);
            });
    }

    // Gated by snareNoiseEnvelope; the tone's linear decay (0.1 .. 0.2) always ends before the snap's
    // (0.125 .. 0.35), so the snap envelope decides when the model stops.
    template <typename T>
    void renderClassic(const SharedState& shared, const RunInputs<T>& in, T* left, T* right)
    {
        if (snareNoiseEnvelope.output<T>() == T(0))
            return;
        const SnareDrumLane<T>& lane = derived<T>();
        const EngineValues<T>& values = shared.values<T>();
        const T velocity = shared.velocityTable.slot(kSnareSlot).lane<T>().velocitySquared;
        const T toneFrequency = lane.toneFrequency;
        const T snap = lane.snap;
        const T level = lane.levelClassic;
        // The two envelopes, the tone filter (its frequency follows the tone decay) and the two snap
        // filters run side by side in one loop up to the frame where the snap's envelope falls silent,
        // then the mix goes several frames at a time. Each frame gets what the frame-by-frame render
        // gives it.
        T snapLevel[kMaxRunFrames];
        T toneLevel[kMaxRunFrames];
        T tone[kMaxRunFrames];
        T low[kMaxRunFrames];
        T out[kMaxRunFrames];
        updateLowPass(snareNoiseLowPass, T(15000), T(0.012), values, shared.trigTable);
        updateHighPass(snareNoiseHighPass, T(5000), T(0.012), T(1), values, shared.trigTable);
        DecayEnvelope noiseEnvelope = snareNoiseEnvelope;
        LinearDecay toneDecay = snareToneDecay;
        BiquadFilter toneFilter = snareToneFilter;
        // The lookup follows the tone decay alone, which holds at 0 once it has ended.
        bool frequencyKnown = false;
        T frequencyOf = T(0);
        T frequency = T(0);
        const std::int32_t frames = biquadSeriesRunWhile(
            snareNoiseLowPass, snareNoiseHighPass, in.noise, low, out,
            in.count, [&](std::int32_t i) __attribute__((always_inline)) {
                const T e = noiseEnvelope.output<T>();
                if (e == T(0))
                    return false;
                const T l = toneDecay.value<T>();
                snapLevel[i] = e;
                toneLevel[i] = l;
                if (!frequencyKnown || !(l == frequencyOf)) {
                    frequency = shared.expTable.lookup(l * T(0.025)) * toneFrequency;
                    frequencyOf = l;
                    frequencyKnown = true;
                }
                tone[i] = lowPass(toneFilter, in.noise[i], frequency, T(0.8), values, shared.trigTable);
                toneDecay.step<T>();
                noiseEnvelope.step<T>();
                return true;
            });
        snareNoiseEnvelope = noiseEnvelope;
        snareToneDecay = toneDecay;
        snareToneFilter = toneFilter;
        // Frame i's sample (high snap e + tone l) level velocity, added with its pan gains as
        // addPannedRun adds it, several frames at a time.
        const T gainLeft = lane.gainLeft;
        const T gainRight = lane.gainRight;
        forFramesInLanes<T>(
            0, frames, [&](auto lanes, std::int32_t i) __attribute__((always_inline)) {
                using S = decltype(lanes);
                const S sample = (lanesAt<S>(out + i) * lanesOf<S>(snap) * lanesAt<S>(snapLevel + i) +
                                  lanesAt<S>(tone + i) * lanesAt<S>(toneLevel + i)) *
                                 lanesOf<S>(level) * lanesOf<S>(velocity);
                addPannedLanes(sample, gainLeft, gainRight, left + i, right + i);
            });
    }

    PitchDecayEnvelope snareEnvelope; // House, Elektro
    WavetableOscillator snareOscillator;
    BiquadFilter snareNoiseLowPass;   // low-pass, every kit
    BiquadFilter snareNoiseHighPass;  // high-pass, every kit
    LinearDecay snareToneDecay;       // Classic tone
    DecayEnvelope snareNoiseEnvelope; // Classic snap, and the Classic gate
    BiquadFilter snareToneFilter;     // low-pass, Classic tone
    SnareDrumLane<float> singleLane;
    SnareDrumLane<double> doubleLane;
};

KORVAL_LANES_END
} // namespace korval
