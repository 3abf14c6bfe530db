// Bass drum group (notes 35, 36): parameters 0..6, its trigger and frame render in each kit.
//   House:   two alternating shaped-sine voices with a pitch sweep, plus a short noisy click.
//   Elektro: a resonant low-pass struck by a rectangular pulse, its cutoff sweeping down.
//   Classic: white noise through a resonant low-pass with the same downward sweep.
#pragma once

#include "dsp/LaneSet.h"

#include "dsp/AREnvelope.h"
#include "dsp/BiquadFilter.h"
#include "dsp/CountdownGate.h"
#include "dsp/DecayEnvelope.h"
#include "dsp/ExpTable.h"
#include "dsp/FilterRun.h"
#include "dsp/PitchDecayEnvelope.h"
#include "dsp/SampleVector.h"
#include "dsp/TwinLanes.h"
#include "dsp/WaveTable.h"
#include "dsp/WavetableOscillator.h"
#include "voices/BlockSteps.h"
#include "voices/FrameRun.h"
#include "voices/FrameSteps.h"
#include "voices/KitModel.h"
#include "voices/SharedState.h"
#include "voices/StereoMix.h"
#include "voices/VelocityTable.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace korval {
KORVAL_LANES_BEGIN

inline constexpr std::int32_t kBassLevelIndex = parameterIndex(ParameterOwner::BassDrum, "Bass", "Level");
inline constexpr std::int32_t kBassPanIndex = parameterIndex(ParameterOwner::BassDrum, "Bass", "Pan");
inline constexpr std::int32_t kBassTuneIndex = parameterIndex(ParameterOwner::BassDrum, "Bass", "Tune");
inline constexpr std::int32_t kBassPitchIndex = parameterIndex(ParameterOwner::BassDrum, "Bass", "Pitch");
inline constexpr std::int32_t kBassDecayIndex = parameterIndex(ParameterOwner::BassDrum, "Bass", "Decay");
inline constexpr std::int32_t kBassReleaseIndex = parameterIndex(ParameterOwner::BassDrum, "Bass", "Release");
inline constexpr std::int32_t kBassAttackIndex = parameterIndex(ParameterOwner::BassDrum, "Bass", "Attack");

// The bass drum's derived parameter values in one precision.
template <typename T> struct BassDrumLane {
    T level = T(0);         // Level u itself: the House click follows the level linearly
    T levelSquared = T(0);  // u^2: the tone of every kit
    T gainLeft = T(0);      // 1 - p^2
    T gainRight = T(0);     // 1 - (1 - p)^2
    T sweep = T(0);         // 4u octaves: start of the House pitch sweep and the Classic cutoff sweep
    T sweepElektro = T(0);  // 4u + 4 octaves: start of the Elektro cutoff sweep
    T baseFrequency = T(0); // Hz, where every sweep comes to rest: 38.5 .. 77 Hz
    T resonance = T(0);     // Release u + 0.5: how long the Elektro filter rings
    T clickLevel = T(0);    // Attack u * 0.125: size of the House click
    T clickVelocity = T(0); // velocity / 127 of the latest House hit, for the click
};

class BassDrum {
public:
    // 490/9 Hz, the base frequency at Pitch 0.5; its single-precision rounding is 54.444443.
    template <typename T> static constexpr T kBaseFrequency = T(54.44444444444444);
    // The Elektro filter output is held inside +-0.7, so a ringing filter cannot exceed it.
    template <typename T> static constexpr T kElektroLimit = T(0.7);

    // Engine initialisation: the House kit's next hit plays voice 1.
    void initialise() { bassVoiceIndex = 0; }

    // Engine initialisation: both House voices read the shaped sine.
    void bindOscillators(const WaveTable& shapedSine);

    // Derived values of one of parameters 0..6 from its limited value u, both precisions: the single
    // copy in single-precision arithmetic on u, the double copy in double arithmetic on u widened.
    // Decay and Release are read from the shared parameter values at each trigger instead.
    void setParameter(const SharedState& shared, std::int32_t index, float u);

    // The velocity slot of the next hit. In the House kit the sounding voice is released (it fades
    // within 10 ms) and the other voice is taken, so hits alternate between voices 1 and 0, each with its
    // own slot; the other kits always use slot 0.
    template <KitModel Kit> std::int32_t selectVoice()
    {
        if constexpr (Kit == KitModel::House) {
            bassVoiceEnvelope[voice()].release();
            bassVoiceIndex = bassVoiceIndex == 0 ? 1 : 0;
            return bassVoiceIndex == 0 ? kBassDrumSlot : kBassDrumSecondVoiceSlot;
        } else {
            return kBassDrumSlot;
        }
    }

    // Starts a hit; the velocity is already in the slot selectVoice returned. Trigger-time arguments are
    // formed in single precision for both render paths: the raw value times a single-precision constant.
    template <KitModel Kit> void triggerBassDrum(const SharedState& shared, std::int32_t velocity)
    {
        const float scaleF = shared.singleValues.envelopeRateScale;
        const double scaleD = shared.doubleValues.envelopeRateScale;
        const float decay = shared.parameter(kBassDecayIndex);
        const float release = shared.parameter(kBassReleaseIndex);
        if constexpr (Kit == KitModel::House) {
            // 1/127 rounded to each precision, as in the velocity table.
            singleLane.clickVelocity = static_cast<float>(velocity) * 0.007874016f;
            doubleLane.clickVelocity = static_cast<double>(velocity) * 0.007874015748031496;
            bassVoiceEnvelope[voice()].trigger(decay * 0.4f, release * 0.5f, 0.0f, scaleF, scaleD);
            bassVoiceOscillator[voice()].restart();
            bassClickEnvelope.trigger(0.0f, 0.0f, scaleF, scaleD);
        } else if constexpr (Kit == KitModel::Elektro) {
            // The pulse height is the single-precision velocity fraction in both paths.
            const float height = shared.velocityTable.slot(kBassDrumSlot).singleLane.velocityFraction;
            bassPulse.set(height, 0.01f, shared.sampleRate);
            bassSweepEnvelope.trigger(decay * 0.1f, scaleF, scaleD);
        } else {
            bassVoiceEnvelope[0].trigger(decay * 0.4f, release * 0.5f, 0.0f, scaleF, scaleD);
        }
    }

    // Adds this frame's bass drum to mix; w is the frame's noise value. House and Classic do nothing
    // while their envelopes are silent; the Elektro filter runs every frame.
    template <KitModel Kit, typename T> void renderBassDrum(const SharedState& shared, T w, StereoMix<T>& mix)
    {
        const RunInputs<T> in = singleFrameInputs(shared, w);
        auto steps = frameSteps<Kit>(shared, in);
        stepFrames(in.count, steps);
        renderBassDrumRun<Kit>(shared, in, steps, &mix.left, &mix.right);
    }

    // The frame steps of a run (voices/FrameSteps.h): in the Elektro kit, while the cutoff holds, the
    // filter's recursion over the feed-forward parts formed for the run.
    template <KitModel Kit, typename T> auto frameSteps(const SharedState& shared, const RunInputs<T>& in)
    {
        if constexpr (Kit == KitModel::Elektro)
            return heldCutoffSteps<T>(shared, in.count);
        else
            return NoFrameSteps{};
    }

    // Every frame of a run, adding frame i's sample to left[i] and right[i], after its frame steps.
    template <KitModel Kit, typename T, typename Steps>
    [[gnu::noinline]] void renderBassDrumRun(const SharedState& shared, const RunInputs<T>& in,
                                             const Steps& steps, T* left, T* right)
    {
        if constexpr (Kit == KitModel::House)
            renderHouse(shared, in, left, right);
        else if constexpr (Kit == KitModel::Elektro)
            renderElektro(shared, in, steps, left, right);
        else
            renderClassic(shared, in, left, right);
    }

    // Silences every envelope, the pulse and the filter; oscillator phases and the voice index stay.
    void reset();

    std::int32_t voiceIndex() const { return bassVoiceIndex; }
    template <typename T> const BassDrumLane<T>& derived() const
    {
        return laneFor<T>(singleLane, doubleLane);
    }
    const PitchDecayEnvelope& voiceEnvelope(std::int32_t voice) const
    {
        return bassVoiceEnvelope[static_cast<std::size_t>(voice & 1)];
    }

private:
    // Elektro, while the cutoff holds: frame i's feed-forward part b0 (x + x2) + b1 x1 in rows[i], turned
    // into the filter's output by the step.
    template <typename T> struct HeldCutoffSteps {
        FeedbackRecursion<T> recursion;
        T* rows = nullptr;
        bool held = false; // false: the sweep is on, or the run is skipped

        [[gnu::always_inline]] void step(std::int32_t i)
        {
            if (held)
                recursion.step(rows[i]);
        }
    };

    // For a run of count frames that takes the held cutoff (the sweep is over) and is not skipped: brings
    // the filter's coefficients up to date (one update serves every frame), steps the pulse through the
    // run and forms the feed-forward parts; the filter's input history is then that of the run's end,
    // and its outputs follow when the render takes the steps back. Steps that do nothing, with nothing
    // changed, for any other run.
    template <typename T> HeldCutoffSteps<T> heldCutoffSteps(const SharedState& shared, std::int32_t count)
    {
        HeldCutoffSteps<T> steps;
        if (count <= 0 || bassSweepEnvelope.stage() != DecayEnvelope::kIdle)
            return steps;
        if (bassPulse.remaining() == 0 && bassPulse.value<T>() == T(0) && bassFilter.atRest<T>())
            return steps;
        const BassDrumLane<T>& lane = derived<T>();
        const T frequency =
            shared.expTable.lookup(bassSweepEnvelope.output<T>() * lane.sweepElektro) * lane.baseFrequency;
        updateLowPass(bassFilter, frequency, lane.resonance, shared.values<T>(), shared.trigTable);
        const BiquadFilterLane<T>& state = bassFilter.lane<T>();
        T x1 = state.x1;
        T x2 = state.x2;
        steps.rows = filteredRows.data<T>();
        CountdownGate pulse = bassPulse;
        pulseFeedForward(state, pulse, steps.rows, count, x1, x2);
        bassPulse = pulse;
        steps.recursion.a1 = state.a1;
        steps.recursion.a2 = state.a2;
        steps.recursion.y1 = state.y1;
        steps.recursion.y2 = state.y2;
        steps.recursion.last = state.output;
        bassFilter.setHistory<T>(x1, x2, state.y1, state.y2, state.output);
        steps.held = true;
        return steps;
    }

    std::size_t voice() const { return static_cast<std::size_t>(bassVoiceIndex); }

    template <typename T>
    static void derive(BassDrumLane<T>& lane, const SharedState& shared, std::int32_t index, T u);

    // Both voices, each gated by its own envelope, then the click, gated by its envelope. Once all three
    // are silent they stay so until the next trigger, which cannot come inside a run, so each sounds
    // from the run's start up to its own last frame: each voice's envelope outputs come first, then its
    // oscillator on its own, then the sums and the click go several frames at a time. Each frame gets
    // what the frame-by-frame render gives it: the voice sum starts at +0 and takes each sounding
    // voice in turn.
    template <typename T>
    void renderHouse(const SharedState& shared, const RunInputs<T>& in, T* left, T* right)
    {
        if (bassVoiceEnvelope[0].amplitude<T>() == T(0) && bassVoiceEnvelope[1].amplitude<T>() == T(0) &&
            bassClickEnvelope.output<T>() == T(0))
            return;
        const BassDrumLane<T>& lane = derived<T>();
        const T maximum = shared.values<T>().halfSampleRate;
        const T sweep = lane.sweep;
        const T baseFrequency = lane.baseFrequency;
        const std::array<T, 2> velocity = {
            shared.velocityTable.slot(kBassDrumSlot).template lane<T>().velocitySquared,
            shared.velocityTable.slot(kBassDrumSecondVoiceSlot).template lane<T>().velocitySquared};
        T amplitude[kMaxRunFrames];
        T pitch[kMaxRunFrames];
        T tone[kMaxRunFrames];
        T click[kMaxRunFrames];
        T sum[kMaxRunFrames];
        // The click's outputs, as far as it sounds.
        AREnvelope clickEnvelope = bassClickEnvelope;
        std::int32_t clickFrames = 0;
        for (; clickFrames < in.count; ++clickFrames) {
            const T c = clickEnvelope.output<T>();
            if (c == T(0))
                break;
            click[clickFrames] = c;
            clickEnvelope.step<T>();
        }
        bassClickEnvelope = clickEnvelope;
        for (std::int32_t i = 0; i < in.count; ++i)
            sum[i] = T(0);
        std::int32_t frames = clickFrames;
        for (std::size_t k = 0; k < 2; ++k) {
            const std::int32_t sounding = bassVoiceEnvelope[k].outputsRun(amplitude, pitch, in.count);
            frames = std::max(frames, sounding);
            // The frequency follows the pitch output alone, which holds once the sweep is over.
            WavetableOscillator oscillator = bassVoiceOscillator[k];
            bool frequencyKnown = false;
            T frequencyOf = T(0);
            T frequency = T(0);
            for (std::int32_t i = 0; i < sounding; ++i) {
                const T p = pitch[i];
                if (!frequencyKnown || !(p == frequencyOf)) {
                    frequency = shared.expTable.lookup(p * sweep) * baseFrequency;
                    frequencyOf = p;
                    frequencyKnown = true;
                }
                tone[i] = oscillator.step<T>(frequency, maximum);
            }
            bassVoiceOscillator[k] = oscillator;
            const T v = velocity[k];
            forFramesInLanes<T>(
                0, sounding, [&](auto lanes, std::int32_t i) __attribute__((always_inline)) {
                    using S = decltype(lanes);
                    storeLanes(lanesAt<S>(sum + i) +
                                   lanesOf<S>(v) * lanesAt<S>(tone + i) * lanesAt<S>(amplitude + i),
                               sum + i);
                });
        }
        // Frame i's sample (sum level^2, plus while the click sounds its linear level and velocity, the
        // noise moving it by +-6.25 %) 0.8, added with its pan gains as addPannedRun adds it.
        const T levelSquared = lane.levelSquared;
        const T clickGain = lane.clickVelocity;
        const T level = lane.level;
        const T clickLevel = lane.clickLevel;
        const T gainLeft = lane.gainLeft;
        const T gainRight = lane.gainRight;
        forFramesInLanes<T>(
            0, clickFrames, [&](auto lanes, std::int32_t i) __attribute__((always_inline)) {
                using S = decltype(lanes);
                const S x = lanesAt<S>(sum + i) * lanesOf<S>(levelSquared) +
                            lanesAt<S>(click + i) *
                                (lanesOf<S>(T(1)) + lanesAt<S>(in.noise + i) * lanesOf<S>(T(0.0625))) *
                                lanesOf<S>(clickGain) * lanesOf<S>(level) * lanesOf<S>(clickLevel);
                addPannedLanes(x * lanesOf<S>(T(0.8)), gainLeft, gainRight, left + i, right + i);
            });
        forFramesInLanes<T>(
            clickFrames, frames, [&](auto lanes, std::int32_t i) __attribute__((always_inline)) {
                using S = decltype(lanes);
                const S x = lanesAt<S>(sum + i) * lanesOf<S>(levelSquared);
                addPannedLanes(x * lanesOf<S>(T(0.8)), gainLeft, gainRight, left + i, right + i);
            });
    }

    // Every frame, sounding or not: the pulse strikes the filter, whose cutoff falls from sweepElektro
    // octaves above the base frequency to the filter's lower limit of 100 Hz. A run with the pulse and
    // the sweep over and the filter at rest adds zeros and leaves everything as it is, so it is skipped.
    template <typename T>
    void renderElektro(const SharedState& shared, const RunInputs<T>& in, const HeldCutoffSteps<T>& steps,
                       T* left, T* right)
    {
        const BassDrumLane<T>& lane = derived<T>();
        const T level = lane.levelSquared;
        T out[kMaxRunFrames];
        if (steps.held) {
            // The filter takes the recursion's stored outputs and last output back.
            const BiquadFilterLane<T>& state = bassFilter.lane<T>();
            const FeedbackRecursion<T>& recursion = steps.recursion;
            bassFilter.setHistory<T>(state.x1, state.x2, recursion.y1, recursion.y2, recursion.last);
            limitedLevelRun(steps.rows, level, out, in.count);
            addPannedRun(out, lane.gainLeft, lane.gainRight, left, right, in.count);
            return;
        }
        // With the cutoff held and no steps, the run is skipped.
        if (bassSweepEnvelope.stage() == DecayEnvelope::kIdle)
            return;
        const EngineValues<T>& values = shared.values<T>();
        const T sweep = lane.sweepElektro;
        const T baseFrequency = lane.baseFrequency;
        const T resonance = lane.resonance;
        // Working copies, so the blocks' state stays in registers through the run. The cutoff is a
        // function of the sweep output alone, so it is looked up again only when that output changes.
        BiquadFilter filter = bassFilter;
        CountdownGate pulse = bassPulse;
        DecayEnvelope sweepEnvelope = bassSweepEnvelope;
        bool cutoffKnown = false;
        T cutoffOf = T(0);
        T frequency = T(0);
        for (std::int32_t i = 0; i < in.count; ++i) {
            const T e = sweepEnvelope.output<T>();
            if (!cutoffKnown || !(e == cutoffOf)) {
                frequency = shared.expTable.lookup(e * sweep) * baseFrequency;
                cutoffOf = e;
                cutoffKnown = true;
            }
            const T y = limitedLanes(
                lowPass(filter, pulse.value<T>(), frequency, resonance, values, shared.trigTable),
                -kElektroLimit<T>, kElektroLimit<T>);
            out[i] = y * level;
            pulse.process();
            sweepEnvelope.step<T>();
        }
        bassFilter = filter;
        bassPulse = pulse;
        bassSweepEnvelope = sweepEnvelope;
        addPannedRun(out, lane.gainLeft, lane.gainRight, left, right, in.count);
    }

    // out[i] = the filter output y[i] held inside +-0.7, times level: y > 0.7 gives 0.7, else y < -0.7
    // gives -0.7, else y (a NaN fails both tests); several frames at a time in vector lanes.
    template <typename T> static void limitedLevelRun(const T* y, T level, T* out, std::int32_t count)
    {
        forFramesInLanes<T>(
            0, count, [&](auto lanes, std::int32_t i) __attribute__((always_inline)) {
                using S = decltype(lanes);
                const S limited = limitedLanes(lanesAt<S>(y + i), lanesOf<S>(-kElektroLimit<T>),
                                               lanesOf<S>(kElektroLimit<T>));
                storeLanes(limited * lanesOf<S>(level), out + i);
            });
    }

    // forward[i] = b0 (x + x2) + b1 x1 for the pulse values x of count frames (count >= 1), each value
    // read before the pulse steps; x1 and x2 come in as the filter's input history and leave as the
    // history after the run.
    template <typename T>
    static void pulseFeedForward(const BiquadFilterLane<T>& state, CountdownGate& pulse, T* forward,
                                 std::int32_t count, T& x1, T& x2)
    {
        const T b0 = state.b0;
        const T b1 = state.b1;
        if (pulse.remaining() == 0) {
            // The pulse has run out and holds its value, which the steps leave as it is: from the third
            // frame on every frame has the same three inputs and so the same feed-forward part.
            const T x = pulse.value<T>();
            forward[0] = biquadFeedForward(b0, b1, x, x1, x2);
            if (count == 1) {
                x2 = x1;
                x1 = x;
                return;
            }
            forward[1] = biquadFeedForward(b0, b1, x, x, x1);
            const T steady = biquadFeedForward(b0, b1, x, x, x);
            forFramesInLanes<T>(
                2, count, [&](auto lanes, std::int32_t i) __attribute__((always_inline)) {
                    using S = decltype(lanes);
                    storeLanes(lanesOf<S>(steady), forward + i);
                });
            x1 = x;
            x2 = x;
            return;
        }
        T values[kMaxRunFrames];
        pulse.valuesRun<T>(values, 1, count);
        biquadForward(state, values, forward, count);
        x2 = count > 1 ? values[count - 2] : x1;
        x1 = values[count - 1];
    }

    // Voice envelope 0 gates the model; its pitch output sweeps the cutoff of the noise filter.
    template <typename T>
    void renderClassic(const SharedState& shared, const RunInputs<T>& in, T* left, T* right)
    {
        if (bassVoiceEnvelope[0].amplitude<T>() == T(0))
            return;
        const BassDrumLane<T>& lane = derived<T>();
        const EngineValues<T>& values = shared.values<T>();
        const T velocity = shared.velocityTable.slot(kBassDrumSlot).template lane<T>().velocitySquared;
        const T sweep = lane.sweep;
        const T baseFrequency = lane.baseFrequency;
        const T level = lane.levelSquared;
        const T gainLeft = lane.gainLeft;
        const T gainRight = lane.gainRight;
        PitchDecayEnvelope envelope = bassVoiceEnvelope[0];
        BiquadFilter filter = bassFilter;
        T out[kMaxRunFrames];
        std::int32_t frames = 0;
        if (envelope.stage() != PitchDecayEnvelope::kSweep) {
            // Past the sweep the pitch output holds, and with it the cutoff: one update serves the run.
            const T frequency = shared.expTable.lookup(envelope.pitch<T>() * sweep) * baseFrequency;
            updateLowPass(filter, frequency, T(1), values, shared.trigTable);
            for (; frames < in.count; ++frames) {
                const T a = envelope.amplitude<T>();
                if (a == T(0))
                    break;
                const T y = filter.processUpdated(in.noise[frames]);
                out[frames] = y * level * velocity * a;
                envelope.step<T>();
            }
        } else {
            // The cutoff follows the pitch output alone, which stops changing when the sweep ends.
            bool cutoffKnown = false;
            T cutoffOf = T(0);
            T frequency = T(0);
            for (; frames < in.count; ++frames) {
                const T a = envelope.amplitude<T>();
                if (a == T(0))
                    break;
                const T p = envelope.pitch<T>();
                if (!cutoffKnown || !(p == cutoffOf)) {
                    frequency = shared.expTable.lookup(p * sweep) * baseFrequency;
                    cutoffOf = p;
                    cutoffKnown = true;
                }
                const T y = lowPass(filter, in.noise[frames], frequency, T(1), values, shared.trigTable);
                out[frames] = y * level * velocity * a;
                envelope.step<T>();
            }
        }
        bassVoiceEnvelope[0] = envelope;
        bassFilter = filter;
        addPannedRun(out, gainLeft, gainRight, left, right, frames);
    }

    std::array<PitchDecayEnvelope, 2> bassVoiceEnvelope{}; // House voices 0 and 1; Classic uses voice 0
    std::array<WavetableOscillator, 2> bassVoiceOscillator{};
    AREnvelope bassClickEnvelope;
    BiquadFilter bassFilter; // low-pass: Elektro resonator, Classic noise filter
    CountdownGate bassPulse;
    DecayEnvelope bassSweepEnvelope;
    RunRows<1> filteredRows;         // Elektro: the held cutoff's feed-forward parts and outputs
    std::int32_t bassVoiceIndex = 0; // the House voice most recently triggered
    BassDrumLane<float> singleLane;
    BassDrumLane<double> doubleLane;
};

KORVAL_LANES_END
} // namespace korval
