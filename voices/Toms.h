// Low, mid and high toms (notes 41/43, 45/47, 48/50): parameters 12..23, triggers and frame render.
// One voice repeated at three base frequencies, built differently in each kit:
//   House:   a sine gliding down half an octave, with an overtone at 2^(2/3) times its frequency and
//            low-passed noise, both fading with the glide; velocity has no effect.
//   Elektro: a resonant low-pass at the tom's pitch struck by a short pulse as high as the velocity,
//            ringing out; Decay has no effect.
//   Classic: a sine with a short downward pitch blip under a decay envelope, scaled by velocity squared.
#pragma once

#include "dsp/LaneSet.h"

#include "dsp/BiquadFilter.h"
#include "dsp/CountdownGate.h"
#include "dsp/DecayEnvelope.h"
#include "dsp/ExpTable.h"
#include "dsp/FilterBank.h"
#include "dsp/FilterRun.h"
#include "dsp/PitchDecayEnvelope.h"
#include "dsp/TwinLanes.h"
#include "dsp/WaveTable.h"
#include "dsp/WavetableOscillator.h"
#include "voices/BlockSteps.h"
#include "voices/FrameRun.h"
#include "voices/FrameSteps.h"
#include "voices/KitModel.h"
#include "voices/SharedState.h"
#include "voices/VelocityTable.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace korval {
KORVAL_LANES_BEGIN

inline constexpr std::int32_t kTomCount = 3;
// Level, Pan, Tune, Decay of the low tom, then of the mid and the high tom.
inline constexpr std::int32_t kFirstTomIndex = parameterIndex(ParameterOwner::Toms, "Low Tom", "Level");
inline constexpr std::int32_t kTomParameterStride = 4;
static_assert([] {
    constexpr const char* kTomNames[kTomCount] = {"Low Tom", "Mid Tom", "Hi Tom"};
    constexpr const char* kTomLabels[kTomParameterStride] = {"Level", "Pan", "Tune", "Decay"};
    for (std::int32_t tom = 0; tom < kTomCount; ++tom)
        for (std::int32_t k = 0; k < kTomParameterStride; ++k)
            if (parameterIndex(ParameterOwner::Toms, kTomNames[tom], kTomLabels[k]) !=
                kFirstTomIndex + tom * kTomParameterStride + k)
                return false;
    return true;
}());

// The toms' derived parameter values in one precision, indexed low, mid, high.
template <typename T> struct TomsLane {
    std::array<T, kTomCount> level{};          // u^2: Elektro, Classic
    std::array<T, kTomCount> levelHouse{};     // 0.2875 u^2
    std::array<T, kTomCount> gainLeft{};       // 1 - p^2
    std::array<T, kTomCount> gainRight{};      // 1 - (1 - p)^2
    std::array<T, kTomCount> frequency{};      // Hz: base frequency +-half an octave, Elektro and Classic
    std::array<T, kTomCount> houseFrequency{}; // Hz: House base +-a quarter octave
    std::array<T, kTomCount> decayGain{};      // (1 - u) * 0.125 + 0.25: a longer Classic tom plays quieter
    T overtoneRatio = T(0);                    // 2^(2/3), about 1.5874: the House overtone's frequency factor
};

class Toms {
public:
    // Base frequencies of the Elektro and Classic toms and of the House toms, in Hz.
    static constexpr std::array<float, kTomCount> kBaseFrequency = {250.0f, 300.0f, 350.0f};
    static constexpr std::array<float, kTomCount> kHouseBaseFrequency = {125.0f, 150.0f, 175.0f};
    static constexpr std::array<std::int32_t, kTomCount> kSlots = {kLowTomSlot, kMidTomSlot, kHighTomSlot};

    // Engine initialisation: the fundamentals and the House overtones read the pure sine.
    void bindOscillators(const WaveTable& sine);

    // Engine initialisation: tomOvertoneRatio = 2^0.66666664 from the exponential table. The single
    // copy looks up the argument rounded to single precision, the double copy the double one.
    void setOvertoneRatio(const ExpTable& expTable);

    // Derived values of one of parameters 12..23 from its limited value u, both precisions: the single
    // copy in single-precision arithmetic on u, the double copy in double arithmetic on u widened.
    // Decay also sets each trigger's decay time, read from the shared parameter values at note time.
    void setParameter(const SharedState& shared, std::int32_t index, float u);

    // Starts tom t (0 low, 1 mid, 2 high); the velocity is already in the tom's slot. The decay time
    // u * 0.3 + 0.1 is formed in single precision for both render paths.
    template <KitModel Kit> void triggerTom(const SharedState& shared, std::int32_t tom, std::int32_t)
    {
        if (tom < 0 || tom >= kTomCount)
            return;
        const auto t = static_cast<std::size_t>(tom);
        const float scaleF = shared.singleValues.envelopeRateScale;
        const double scaleD = shared.doubleValues.envelopeRateScale;
        const float decay = shared.parameter(decayIndex(tom)) * 0.3f + 0.1f;
        if constexpr (Kit == KitModel::House) {
            tomOscillator[t].restart();
            tomOvertoneOscillator[t].restart();
            tomEnvelope[t].trigger(0.15f, decay, 0.0f, scaleF, scaleD);
            tomFilter[t].reset();
        } else if constexpr (Kit == KitModel::Elektro) {
            // A pulse of 3.3 ms as high as the single-precision velocity fraction, in both paths. The
            // filter is not cleared: a new hit adds to the ringing of the last.
            const float height = shared.velocityTable.slot(kSlots[t]).singleLane.velocityFraction;
            tomPulse[t].set(height, 0.00333333f, shared.sampleRate);
        } else {
            tomDecayEnvelope[t].trigger(decay, scaleF, scaleD);
            // Time 0: the pitch blip is gone within 10 ms.
            tomBendEnvelope[t].trigger(0.0f, scaleF, scaleD);
            tomOscillator[t].restart();
        }
    }

    // The toms for every frame of a run, after its frame steps: each frame's sums get the low, then the
    // mid, then the high tom. The toms are independent: the House and Classic toms each run through the
    // whole run in turn and do nothing while their envelope is silent; the three Elektro filters run
    // every frame, side by side.
    template <KitModel Kit, typename T, typename Steps>
    [[gnu::noinline]] void renderTomsRun(const SharedState& shared, const RunInputs<T>& in,
                                         const Steps& steps, T* left, T* right)
    {
        if constexpr (Kit == KitModel::Elektro) {
            renderElektro(in, steps, left, right);
        } else {
            for (std::size_t t = 0; t < static_cast<std::size_t>(kTomCount); ++t) {
                if constexpr (Kit == KitModel::House)
                    renderHouse(shared, t, in, left, right);
                else
                    renderClassic(shared, t, in, left, right);
            }
        }
    }

    // Silences every envelope and pulse and clears every filter; oscillator phases stay.
    void reset();

    // The frame steps of a run (voices/FrameSteps.h): in the Elektro kit the three filters' recursions
    // side by side, over the feed-forward parts formed for the run.
    template <KitModel Kit, typename T> auto frameSteps(const SharedState& shared, const RunInputs<T>& in)
    {
        if constexpr (Kit == KitModel::Elektro)
            return elektroSteps<T>(shared, in.count);
        else
            return NoFrameSteps{};
    }

    // The Elektro filters side by side: kElektroSlots values per frame, tom t's in slot t.
    static constexpr std::size_t kElektroSlots = FilterLanes<float, kTomCount>::kSlots;
    static_assert(kElektroSlots == FilterLanes<double, kTomCount>::kSlots);

    template <typename T> const TomsLane<T>& derived() const { return laneFor<T>(singleLane, doubleLane); }

private:
    // Elektro: frame i's three feed-forward parts in rows[i * kElektroSlots ..], turned into the filters'
    // outputs by the step.
    template <typename T> struct ElektroSteps {
        FeedbackLanes<T, kTomCount> feedback;
        T* rows = nullptr;
        bool ringing = false; // false: every pulse is over and every filter at rest, the run skipped

        [[gnu::always_inline]] void step(std::int32_t i)
        {
            if (ringing)
                feedback.step(rows, i);
        }
    };

    // For a run of count frames that is not skipped: brings the three filters' coefficients up to date
    // (frequencies and resonance hold, so one update serves every frame), steps the pulses through the
    // run and forms each frame's feed-forward parts; the filters' input history is then that of the
    // run's end, and their outputs follow when the render takes the steps back. Steps that do nothing,
    // with nothing changed, for a skipped run.
    template <typename T> ElektroSteps<T> elektroSteps(const SharedState& shared, std::int32_t count)
    {
        ElektroSteps<T> steps;
        bool resting = true;
        for (std::size_t t = 0; t < static_cast<std::size_t>(kTomCount); ++t)
            resting = resting && tomPulse[t].remaining() == 0 && tomPulse[t].value<T>() == T(0) &&
                      tomFilter[t].atRest<T>();
        if (resting || count <= 0)
            return steps;
        const TomsLane<T>& lane = derived<T>();
        const EngineValues<T>& values = shared.values<T>();
        for (std::size_t t = 0; t < static_cast<std::size_t>(kTomCount); ++t)
            updateLowPass(tomFilter[t], lane.frequency[t], T(2), values, shared.trigTable);
        // The pulses first, each frame's three in one row, as far into the run as any of them holds a
        // value: past that every pulse reads 0, and a gate that has dropped to 0 stays so whatever the
        // steps left out.
        std::int32_t pulseFrames = 0;
        for (std::size_t t = 0; t < static_cast<std::size_t>(kTomCount); ++t)
            pulseFrames = std::max(pulseFrames, pulseReads<T>(tomPulse[t], count));
        T pulseValues[kMaxRunFrames * kElektroSlots];
        for (std::size_t k = kTomCount; k < kElektroSlots; ++k)
            for (std::int32_t i = 0; i < pulseFrames; ++i)
                pulseValues[static_cast<std::size_t>(i) * kElektroSlots + k] = T(0);
        for (std::size_t t = 0; t < static_cast<std::size_t>(kTomCount); ++t)
            tomPulse[t].valuesRun(pulseValues + t, kElektroSlots, pulseFrames);
        BiquadBank<T, kTomCount> filters({&tomFilter[0], &tomFilter[1], &tomFilter[2]});
        steps.rows = filteredRows.data<T>();
        filters.forwardRun(pulseValues, pulseFrames, count, steps.rows);
        steps.feedback = filters.feedback();
        // The advanced input history goes back to the filters now, the outputs when the render takes
        // the steps back.
        filters.store();
        steps.ringing = true;
        return steps;
    }

    static constexpr std::int32_t decayIndex(std::int32_t tom)
    {
        return kFirstTomIndex + tom * kTomParameterStride + 3;
    }

    template <typename T>
    static void derive(TomsLane<T>& lane, const SharedState& shared, std::int32_t index, T u);

    // Gated by the amplitude of tomEnvelope[t]: the pitch glides from half an octave above the House
    // frequency down to it during the sweep, fading the overtone and the noise with it. The envelope's
    // outputs come first, up to the frame where it falls silent; then both oscillators and the noise
    // filter run side by side in one loop, so that their dependency chains overlap; then the mix goes
    // several frames at a time. Each frame gets what the frame-by-frame render gives it.
    template <typename T>
    void renderHouse(const SharedState& shared, std::size_t t, const RunInputs<T>& in, T* left, T* right)
    {
        if (tomEnvelope[t].amplitude<T>() == T(0))
            return;
        const TomsLane<T>& lane = derived<T>();
        const EngineValues<T>& values = shared.values<T>();
        const T frequency = lane.houseFrequency[t];
        const T overtoneRatio = lane.overtoneRatio;
        const T maximum = values.halfSampleRate;
        T amplitude[kMaxRunFrames];
        T pitch[kMaxRunFrames];
        T fundamental[kMaxRunFrames];
        T overtone[kMaxRunFrames];
        T noise[kMaxRunFrames];
        const std::int32_t frames = tomEnvelope[t].outputsRun(amplitude, pitch, in.count);
        WavetableOscillator fundamentalOscillator = tomOscillator[t];
        WavetableOscillator overtoneOscillator = tomOvertoneOscillator[t];
        BiquadFilter filter = tomFilter[t];
        updateLowPass(filter, T(1000), T(0.1), values, shared.trigTable);
        // The glide follows the pitch output alone, which holds once the sweep is over.
        bool glideKnown = false;
        T glideOf = T(0);
        T fundamentalFrequency = T(0);
        T overtoneFrequency = T(0);
        const auto oscillators = [&](std::int32_t i) __attribute__((always_inline))
        {
            const T p = pitch[i];
            if (!glideKnown || !(p == glideOf)) {
                const T glide = shared.expTable.lookup(p * T(0.5));
                fundamentalFrequency = glide * frequency;
                overtoneFrequency = overtoneRatio * frequency * glide;
                glideOf = p;
                glideKnown = true;
            }
            fundamental[i] = fundamentalOscillator.step<T>(fundamentalFrequency, maximum);
            overtone[i] = overtoneOscillator.step<T>(overtoneFrequency, maximum);
            return true;
        };
        secondOrderRunWhile(filter, in.noise, noise, frames, oscillators, [](std::int32_t, T) {});
        tomOscillator[t] = fundamentalOscillator;
        tomOvertoneOscillator[t] = overtoneOscillator;
        tomFilter[t] = filter;
        // Frame i's sample ((noise 0.5 + overtone) p + fundamental), clipped to +-1 (loud noise peaks
        // while the glide is on), times level a, added with its pan gains as addPannedRun adds it.
        const T level = lane.levelHouse[t];
        const T gainLeft = lane.gainLeft[t];
        const T gainRight = lane.gainRight[t];
        forFramesInLanes<T>(
            0, frames, [&](auto lanes, std::int32_t i) __attribute__((always_inline)) {
                using S = decltype(lanes);
                const S s = (lanesAt<S>(noise + i) * lanesOf<S>(T(0.5)) + lanesAt<S>(overtone + i)) *
                                lanesAt<S>(pitch + i) +
                            lanesAt<S>(fundamental + i);
                const S clipped = limitedLanes(s, lanesOf<S>(T(-1)), lanesOf<S>(T(1)));
                addPannedLanes(clipped * (lanesOf<S>(level) * lanesAt<S>(amplitude + i)), gainLeft, gainRight,
                               left + i, right + i);
            });
    }

    // Every frame, sounding or not: each pulse strikes a low-pass at its tom's pitch, resonance 2. The
    // three filters run side by side. A run with every pulse over and every filter at rest adds zeros
    // and leaves everything as it is, so it is skipped.
    template <typename T>
    void renderElektro(const RunInputs<T>& in, const ElektroSteps<T>& steps, T* left, T* right)
    {
        if (!steps.ringing)
            return;
        // The filters take the recursions' state back.
        BiquadBank<T, kTomCount> filters({&tomFilter[0], &tomFilter[1], &tomFilter[2]});
        filters.setFeedback(steps.feedback);
        filters.store();
        mixElektroRun(steps.rows, in.count, left, right);
    }

    // Each tom's level and share of the sums, a few frames at a time with one vector per tom: into
    // each frame's sums the low, then the mid, then the high tom, left += (x * level) * gainLeft and
    // right += (x * level) * gainRight, as one tom after another would add them. rows holds frame i's
    // three outputs at i * kElektroSlots.
    template <typename T> void mixElektroRun(const T* rows, std::int32_t count, T* left, T* right) const
    {
        static_assert(kElektroSlots == 4, "the mix turns four slots per frame around");
        const std::array<T, kTomCount> level = derived<T>().level;
        const std::array<T, kTomCount> gainLeft = derived<T>().gainLeft;
        const std::array<T, kTomCount> gainRight = derived<T>().gainRight;
        forFramesInLanes<T>(
            0, count, [&](auto lanes, std::int32_t i) __attribute__((always_inline)) {
                using S = decltype(lanes);
                S tom[4];
                slotsOfFrames(rows + static_cast<std::size_t>(i) * kElektroSlots, tom);
                S sumLeft = lanesAt<S>(left + i);
                S sumRight = lanesAt<S>(right + i);
#pragma GCC unroll 4
                for (std::size_t t = 0; t < static_cast<std::size_t>(kTomCount); ++t) {
                    const S x = tom[t] * lanesOf<S>(level[t]);
                    sumLeft = sumLeft + x * lanesOf<S>(gainLeft[t]);
                    sumRight = sumRight + x * lanesOf<S>(gainRight[t]);
                }
                storeLanes(sumLeft, left + i);
                storeLanes(sumRight, right + i);
            });
    }

    // Frames of a run in which the pulse of gate can read other than 0: the rest of the run once it
    // holds a value for good, else as many as its count still holds its value.
    template <typename T> static std::int32_t pulseReads(const CountdownGate& gate, std::int32_t frames)
    {
        if (gate.remaining() == 0)
            return gate.value<T>() == T(0) ? 0 : frames;
        const std::int32_t reads = gate.remaining() > 0 ? gate.remaining() : 1;
        return reads < frames ? reads : frames;
    }

    // Gated by tomDecayEnvelope[t]: the hit starts 0.275 octave sharp, a quarter octave from the bend
    // envelope (gone after 10 ms) and 0.025 octave that follows the amplitude down.
    template <typename T>
    void renderClassic(const SharedState& shared, std::size_t t, const RunInputs<T>& in, T* left, T* right)
    {
        if (tomDecayEnvelope[t].output<T>() == T(0))
            return;
        const TomsLane<T>& lane = derived<T>();
        const T velocity = shared.velocityTable.slot(kSlots[t]).lane<T>().velocitySquared;
        const T frequency = lane.frequency[t];
        const T decayGain = lane.decayGain[t];
        const T level = lane.level[t];
        const T gainLeft = lane.gainLeft[t];
        const T gainRight = lane.gainRight[t];
        const T maximum = shared.values<T>().halfSampleRate;
        DecayEnvelope decayEnvelope = tomDecayEnvelope[t];
        DecayEnvelope bendEnvelope = tomBendEnvelope[t];
        WavetableOscillator oscillator = tomOscillator[t];
        T out[kMaxRunFrames];
        std::int32_t frames = 0;
        for (; frames < in.count; ++frames) {
            const T e = decayEnvelope.output<T>();
            if (e == T(0))
                break;
            const T b = bendEnvelope.output<T>();
            const T f = shared.expTable.lookup(b * T(0.25) + e * T(0.025)) * frequency;
            const T fundamental = oscillator.step<T>(f, maximum);
            out[frames] = fundamental * decayGain * level * velocity * e;
            decayEnvelope.step<T>();
            bendEnvelope.step<T>();
        }
        tomDecayEnvelope[t] = decayEnvelope;
        tomBendEnvelope[t] = bendEnvelope;
        tomOscillator[t] = oscillator;
        addPannedRun(out, gainLeft, gainRight, left, right, frames);
    }

    std::array<PitchDecayEnvelope, kTomCount> tomEnvelope{};            // House
    std::array<WavetableOscillator, kTomCount> tomOscillator{};         // House, Classic
    std::array<WavetableOscillator, kTomCount> tomOvertoneOscillator{}; // House
    std::array<BiquadFilter, kTomCount> tomFilter{};         // low-pass: House noise, Elektro resonator
    std::array<CountdownGate, kTomCount> tomPulse{};         // Elektro
    std::array<DecayEnvelope, kTomCount> tomDecayEnvelope{}; // Classic, and the Classic gate
    std::array<DecayEnvelope, kTomCount> tomBendEnvelope{};  // Classic pitch blip
    RunRows<kElektroSlots> filteredRows; // Elektro: the filters' feed-forward parts and outputs
    TomsLane<float> singleLane;
    TomsLane<double> doubleLane;
};

KORVAL_LANES_END
} // namespace korval
