// Note 37, one instrument per kit, sharing parameters 24 (Level) and 25 (Pan) and velocity slot 3:
//   House:   rimshot, two shaped-sine tones at 1 and 2 kHz ringing a nearly self-oscillating 440 Hz
//            high-pass, clipped at +-0.5 and softened by a 2.5 kHz one-pole low-pass.
//   Elektro: cowbell, the square bank's 540/800 Hz pair through a 1250 Hz band-pass, under a fast
//            squared decay plus a slower linear tail.
//   Classic: scratch, noise through a 500 Hz low-pass under a short attack-decay envelope.
#pragma once

#include "dsp/LaneSet.h"

#include "dsp/AREnvelope.h"
#include "dsp/BandPassFilter.h"
#include "dsp/BiquadFilter.h"
#include "dsp/DecayEnvelope.h"
#include "dsp/LinearDecay.h"
#include "dsp/OnePoleLowPass.h"
#include "dsp/Random.h"
#include "dsp/TwinLanes.h"
#include "dsp/WaveTable.h"
#include "dsp/WavetableOscillator.h"
#include "voices/BlockSteps.h"
#include "voices/FrameRun.h"
#include "voices/KitModel.h"
#include "voices/SharedState.h"
#include "voices/StereoMix.h"
#include "voices/VelocityTable.h"

#include <cstdint>

namespace korval {
KORVAL_LANES_BEGIN

inline constexpr std::int32_t kRimLevelIndex = parameterIndex(ParameterOwner::Rimshot, "Rimshot", "Level");
inline constexpr std::int32_t kRimPanIndex = parameterIndex(ParameterOwner::Rimshot, "Rimshot", "Pan");

// The group's derived parameter values in one precision.
template <typename T> struct RimshotGroupLane {
    T rimLevel = T(0);        // u: House, applied before and after the filters
    T rimLevelSquared = T(0); // u^2: Elektro
    T rimLevelScratch = T(0); // 2 u^2: Classic
    T rimGainLeft = T(0);     // 1 - p^2
    T rimGainRight = T(0);    // 1 - (1 - p)^2
};

class RimshotGroup {
public:
    // Cutoff of the House rimshot's softening low-pass, set up at every sample-rate change.
    static constexpr float kRimshotLowPassFrequency = 2500.0f;

    // Engine initialisation: both rimshot tones read the shaped sine.
    void bindOscillators(const WaveTable& shapedSine)
    {
        rimshotOscillator[0].bind(shapedSine);
        rimshotOscillator[1].bind(shapedSine);
    }

    // Derived values of parameter 24 or 25 from its limited value u, both precisions: the single copy
    // in single-precision arithmetic on u, the double copy in double arithmetic on u widened. They do
    // not depend on the kit.
    void setParameter(const SharedState& shared, std::int32_t index, float u);

    // Rate-dependent set-up after a sample-rate change: the rimshot low-pass at 2500 Hz, which also
    // clears its history.
    void setSampleRate(const SharedState& shared);

    // Starts the kit's note-37 instrument; the velocity is already in the rim slot. Envelope times are
    // single-precision constants; each envelope trigger draws its jitter, single rate first.
    template <KitModel Kit> void triggerRim(const SharedState& shared, std::int32_t)
    {
        const float scaleF = shared.singleValues.envelopeRateScale;
        const double scaleD = shared.doubleValues.envelopeRateScale;
        if constexpr (Kit == KitModel::House) {
            // About 10.8 ms for the 1 kHz tone (which gates the model) and 10 ms for the 2 kHz tone.
            rimshotEnvelope[0].trigger(0.01f, scaleF, scaleD);
            rimshotEnvelope[1].trigger(0.0f, scaleF, scaleD);
            // The tones start at phase 0; both filters ring on from the previous hit.
            rimshotOscillator[0].restart();
            rimshotOscillator[1].restart();
        } else if constexpr (Kit == KitModel::Elektro) {
            // A linear fall over about 143 ms under a squared fall over about 15 ms.
            cowbellDecay.trigger(0.285f, scaleF, scaleD);
            cowbellEnvelope.trigger(0.05f, scaleF, scaleD);
            cowbellFilter.clearHistory();
        } else {
            // A rise over about 10.4 ms, then a squared fall over about 19.5 ms.
            scratchEnvelope.trigger(0.005f, 0.08f, scaleF, scaleD);
        }
    }

    // Adds this frame's note-37 instrument to mix; w is the frame's noise value. Each kit's model is
    // gated by its envelope and does no work at all while that envelope is silent. A sounding House
    // rimshot takes its own draw from the random sequence, after the frame's noise value.
    template <KitModel Kit, typename T> void renderRim(const SharedState& shared, T w, StereoMix<T>& mix)
    {
        RunInputs<T> in = singleFrameInputs(shared, w);
        std::int32_t draw = 0;
        if constexpr (Kit == KitModel::House) {
            if (rimshotSoundingFrames<T>(1) == 1)
                draw = nextRandom();
        }
        in.rimshotDraws = &draw;
        renderRimRun<Kit>(shared, in, &mix.left, &mix.right);
    }

    // The same for every frame of a run, adding frame i's sample to left[i] and right[i]. A gating
    // envelope that has fallen silent stays so until the next trigger, which cannot come inside a run.
    template <KitModel Kit, typename T>
    [[gnu::noinline]] void renderRimRun(const SharedState& shared, const RunInputs<T>& in, T* left, T* right)
    {
        if constexpr (Kit == KitModel::House)
            renderRimshot(shared, in, left, right);
        else if constexpr (Kit == KitModel::Elektro)
            renderCowbell(shared, in, left, right);
        else
            renderScratch(shared, in, left, right);
    }

    // In how many of the next `frames` frames the House rimshot sounds (and takes a draw): its gate
    // envelope falls silent after a fixed number of steps, whatever the other values.
    template <typename T> std::int32_t rimshotSoundingFrames(std::int32_t frames) const
    {
        DecayEnvelope gate = rimshotEnvelope[0];
        std::int32_t sounding = 0;
        while (sounding < frames && gate.output<T>() != T(0)) {
            gate.step<T>();
            ++sounding;
        }
        return sounding;
    }

    // Silences every envelope and clears every filter of all three models; oscillator phases stay.
    void reset();

    template <typename T> const RimshotGroupLane<T>& derived() const
    {
        return laneFor<T>(singleLane, doubleLane);
    }

private:
    template <typename T> static void derive(RimshotGroupLane<T>& lane, std::int32_t index, T u);

    // Gated by rimshotEnvelope[0]. Level and velocity act on the 2 kHz tone before the filters and on
    // the whole sound after them, so lowering either leaves more of the 1 kHz tone. Each model's blocks
    // run on working copies, so their state stays in registers through the run.
    template <typename T>
    void renderRimshot(const SharedState& shared, const RunInputs<T>& in, T* left, T* right)
    {
        if (rimshotEnvelope[0].output<T>() == T(0))
            return;
        const RimshotGroupLane<T>& lane = derived<T>();
        const EngineValues<T>& values = shared.values<T>();
        const T v = shared.velocityTable.slot(kRimSlot).lane<T>().velocityFraction;
        const T level = lane.rimLevel;
        DecayEnvelope lowEnvelope = rimshotEnvelope[0];
        DecayEnvelope highEnvelope = rimshotEnvelope[1];
        WavetableOscillator lowTone = rimshotOscillator[0];
        WavetableOscillator highTone = rimshotOscillator[1];
        BiquadFilter ringFilter = rimshotHighPass;
        OnePoleLowPass softFilter = rimshotLowPass;
        T out[kMaxRunFrames];
        std::int32_t frames = 0;
        for (; frames < in.count; ++frames) {
            const T e0 = lowEnvelope.output<T>();
            if (e0 == T(0))
                break;
            const T e1 = highEnvelope.output<T>();
            const T low = lowTone.step<T>(T(1000), values.halfSampleRate);
            const T high = highTone.step<T>(T(2000), values.halfSampleRate);
            const T input = e1 * high * level * v + low * e0;
            // A fresh draw every frame keeps the resonance wandering within 0.99875 .. 0.999, so the
            // ringing never repeats exactly; the filter recomputes its coefficients on every frame. The
            // draw comes from the one random sequence, after the frame's noise value.
            const auto r = static_cast<T>(in.rimshotDraws[frames]);
            const T resonance = T(0.99875) + r / T(32767) * T(0.00025);
            T ring = highPass(ringFilter, input, T(440), resonance, T(1), values, shared.trigTable);
            if (ring > T(0.5))
                ring = T(0.5);
            else if (ring < T(-0.5))
                ring = T(-0.5);
            const T soft = onePoleLowPass(softFilter, ring);
            out[frames] = soft * level * v;
            lowEnvelope.step<T>();
            highEnvelope.step<T>();
        }
        rimshotEnvelope[0] = lowEnvelope;
        rimshotEnvelope[1] = highEnvelope;
        rimshotOscillator[0] = lowTone;
        rimshotOscillator[1] = highTone;
        rimshotHighPass = ringFilter;
        rimshotLowPass = softFilter;
        addPannedRun(out, lane.rimGainLeft, lane.rimGainRight, left, right, frames);
    }

    // Gated by cowbellDecay. The envelope starts at 1.5, loses its fast part within about 15 ms and
    // then fades linearly from about 0.45 to 0.
    template <typename T>
    void renderCowbell(const SharedState& shared, const RunInputs<T>& in, T* left, T* right)
    {
        if (cowbellDecay.value<T>() == T(0))
            return;
        const RimshotGroupLane<T>& lane = derived<T>();
        const T v2 = shared.velocityTable.slot(kRimSlot).lane<T>().velocitySquared;
        const T level = lane.rimLevelSquared;
        LinearDecay decay = cowbellDecay;
        DecayEnvelope envelope = cowbellEnvelope;
        BandPassFilter filter = cowbellFilter;
        updateBandPass(filter, T(1250), T(1), shared.values<T>(), shared.trigTable);
        T out[kMaxRunFrames];
        std::int32_t frames = 0;
        for (; frames < in.count; ++frames) {
            const T l = decay.value<T>();
            if (l == T(0))
                break;
            const T e = envelope.output<T>();
            // The bank runs freely (stepped once per frame before any instrument), so each hit starts at
            // whatever phases its two squares have reached.
            const T bp = filter.processUpdated(in.squarePair[frames]);
            out[frames] = (l * T(0.5) + e) * bp * level * v2;
            decay.step<T>();
            envelope.step<T>();
        }
        cowbellDecay = decay;
        cowbellEnvelope = envelope;
        cowbellFilter = filter;
        addPannedRun(out, lane.rimGainLeft, lane.rimGainRight, left, right, frames);
    }

    // Gated by scratchEnvelope.
    template <typename T>
    void renderScratch(const SharedState& shared, const RunInputs<T>& in, T* left, T* right)
    {
        if (scratchEnvelope.output<T>() == T(0))
            return;
        const RimshotGroupLane<T>& lane = derived<T>();
        const T v2 = shared.velocityTable.slot(kRimSlot).lane<T>().velocitySquared;
        const T level = lane.rimLevelScratch;
        AREnvelope envelope = scratchEnvelope;
        BiquadFilter filter = scratchFilter;
        updateLowPass(filter, T(500), T(0), shared.values<T>(), shared.trigTable);
        T out[kMaxRunFrames];
        std::int32_t frames = 0;
        for (; frames < in.count; ++frames) {
            const T a = envelope.output<T>();
            if (a == T(0))
                break;
            const T y = filter.processUpdated(in.noise[frames]);
            out[frames] = y * level * v2 * a;
            envelope.step<T>();
        }
        scratchEnvelope = envelope;
        scratchFilter = filter;
        addPannedRun(out, lane.rimGainLeft, lane.rimGainRight, left, right, frames);
    }

    WavetableOscillator rimshotOscillator[2]; // House: 1000 Hz, 2000 Hz
    DecayEnvelope rimshotEnvelope[2];         // House: time 0.01 (1 kHz tone, gate), time 0 (2 kHz tone)
    BiquadFilter rimshotHighPass;             // House: high-pass resonator at 440 Hz
    OnePoleLowPass rimshotLowPass;            // House: 2500 Hz
    LinearDecay cowbellDecay;                 // Elektro: slow linear tail, gate
    DecayEnvelope cowbellEnvelope;            // Elektro: fast squared decay
    BandPassFilter cowbellFilter;             // Elektro: 1250 Hz
    AREnvelope scratchEnvelope;               // Classic: attack-decay, gate
    BiquadFilter scratchFilter;               // Classic: low-pass at 500 Hz
    RimshotGroupLane<float> singleLane;
    RimshotGroupLane<double> doubleLane;
};

KORVAL_LANES_END
} // namespace korval
