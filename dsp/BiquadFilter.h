// A mono second-order filter with a high-pass and a low-pass operation and table-driven coefficients,
// in both precisions. Each instance is used with one of the two operations.
#pragma once

#include "dsp/BiquadPoles.h"
#include "dsp/TrigTable.h"

#include <cstdint>
#include <type_traits>

namespace korval {

// One precision's state, in the order norm, a1, a2, b1, b0, x1, x2, y1, y2, last frequency, last
// resonance, output, coefficient gain, coefficient index.
template <typename T> struct BiquadFilterLane {
    T norm = T(0); // 1 / (1 + alpha)
    T a1 = T(0);   // feedback coefficient of y[n-1]
    T a2 = T(0);   // feedback coefficient of y[n-2]
    T b1 = T(0);   // coefficient of x[n-1]
    T b0 = T(0);   // coefficient of x[n] and of x[n-2]
    T x1 = T(0);
    T x2 = T(0);
    T y1 = T(0); // previous output, flushed to 0 below 1e-16 in magnitude
    T y2 = T(0);
    T lastFrequency = T(-1); // raw arguments of the last recomputation; -1 and -1 mean unset
    T lastResonance = T(-1);
    T output = T(0);                    // last output, not flushed
    T coefficientGain = T(0);           // the high-pass gain the coefficients were formed with
    std::int32_t coefficientIndex = -1; // table entry the coefficients were formed from; -1: none
};

// Q = (24 * resonance + 1) / 2. The high-pass has gain `gain` at the Nyquist frequency; the low-pass
// has DC gain 1 - 0.35 * resonance. The cutoff is held inside 100 Hz .. maxFrequency.
class BiquadFilter {
public:
    // One high-pass sample. The gain enters only when the coefficients are recomputed, that is when
    // frequency or resonance change or after a reset; a change of gain alone waits for that.
    [[gnu::always_inline]] float processHighPass(float x, float frequency, float resonance, float gain,
                                                 float invSampleRate, float maxFrequency,
                                                 const TrigTable& table)
    {
        return step<HighPass>(singleLane, x, frequency, resonance, gain, invSampleRate, maxFrequency, table);
    }
    double processHighPassDouble(double x, double frequency, double resonance, double gain,
                                 double invSampleRate, double maxFrequency, const TrigTable& table)
    {
        return step<HighPass>(doubleLane, x, frequency, resonance, gain, invSampleRate, maxFrequency, table);
    }

    // One low-pass sample; coefficients are recomputed only when frequency or resonance change or after
    // a reset.
    [[gnu::always_inline]] float processLowPass(float x, float frequency, float resonance,
                                                float invSampleRate, float maxFrequency,
                                                const TrigTable& table)
    {
        return step<LowPass>(singleLane, x, frequency, resonance, 0.0f, invSampleRate, maxFrequency, table);
    }
    double processLowPassDouble(double x, double frequency, double resonance, double invSampleRate,
                                double maxFrequency, const TrigTable& table)
    {
        return step<LowPass>(doubleLane, x, frequency, resonance, 0.0, invSampleRate, maxFrequency, table);
    }

    // For code written over the sample type that holds frequency and resonance for a stretch of
    // samples: updateLowPass() or updateHighPass() brings the coefficients up to date as a process call
    // with these arguments does first, and processUpdated() then filters one sample with the
    // coefficients in place. An update followed by processUpdated() is exactly one process call, and
    // a process call with the same arguments after it recomputes nothing, so one update serves every
    // sample of the stretch.
    template <typename T>
    [[gnu::always_inline]] void updateLowPass(T frequency, T resonance, T invSampleRate, T maxFrequency,
                                              const TrigTable& table)
    {
        recompute<LowPass>(laneOf<T>(), frequency, resonance, T(0), invSampleRate, maxFrequency, table);
    }
    template <typename T>
    [[gnu::always_inline]] void updateHighPass(T frequency, T resonance, T gain, T invSampleRate,
                                               T maxFrequency, const TrigTable& table)
    {
        recompute<HighPass>(laneOf<T>(), frequency, resonance, gain, invSampleRate, maxFrequency, table);
    }
    template <typename T> [[gnu::always_inline]] T processUpdated(T x)
    {
        return filterSample(laneOf<T>(), x);
    }

    // Clears history and outputs in both precisions and marks the remembered arguments unset, so the
    // next call recomputes whatever its arguments. Coefficients stay.
    void reset()
    {
        resetLane(singleLane);
        resetLane(doubleLane);
    }

    // Clears x1, x2, y1, y2 in both precisions; outputs, remembered arguments and coefficients stay.
    void clearHistory()
    {
        clearLane(singleLane);
        clearLane(doubleLane);
    }

    float output() const { return singleLane.output; }
    double outputDouble() const { return doubleLane.output; }

    // For blocks that step several filters side by side: sets the history and the last output of
    // precision T as the steps of the side-by-side run left them; coefficients and remembered
    // arguments stay.
    template <typename T> void setHistory(T x1, T x2, T y1, T y2, T output)
    {
        BiquadFilterLane<T>& state = laneOf<T>();
        state.x1 = x1;
        state.x2 = x2;
        state.y1 = y1;
        state.y2 = y2;
        state.output = output;
    }

    // True when the history of precision T is all zero. A zero input then gives a zero output and
    // leaves the history so (up to the sign of a zero, which no later value depends on).
    template <typename T> bool atRest() const
    {
        const BiquadFilterLane<T>& state = lane<T>();
        return state.x1 == T(0) && state.x2 == T(0) && state.y1 == T(0) && state.y2 == T(0);
    }

    // Read access to one precision's state, for code templated on the sample type.
    template <typename T> const BiquadFilterLane<T>& lane() const
    {
        if constexpr (std::is_same_v<T, float>)
            return singleLane;
        else
            return doubleLane;
    }

private:
    enum Response { HighPass, LowPass };

    template <typename T> BiquadFilterLane<T>& laneOf()
    {
        if constexpr (std::is_same_v<T, float>)
            return singleLane;
        else
            return doubleLane;
    }

    template <typename T> static void clearLane(BiquadFilterLane<T>& state)
    {
        state.x1 = T(0);
        state.x2 = T(0);
        state.y1 = T(0);
        state.y2 = T(0);
    }

    template <typename T> static void resetLane(BiquadFilterLane<T>& state)
    {
        clearLane(state);
        state.output = T(0);
        state.lastFrequency = T(-1);
        state.lastResonance = T(-1);
        state.coefficientIndex = -1;
    }

    template <Response response, typename T>
    [[gnu::always_inline]] static void recompute(BiquadFilterLane<T>& state, T frequency, T resonance, T gain,
                                                 T invSampleRate, T maxFrequency, const TrigTable& table)
    {
        if (repeatsArguments(state.coefficientIndex, state.lastFrequency, state.lastResonance, frequency,
                             resonance))
            return;
        // A new frequency often falls on the entry of the last one (a sweep stays on one entry for
        // several frames, a frequency held at a limit for good); with the same resonance and gain the
        // coefficients would come out as they are.
        const bool sameResonanceAndGain =
            state.coefficientIndex >= 0 && resonance == state.lastResonance && gain == state.coefficientGain;
        state.lastFrequency = frequency;
        state.lastResonance = resonance;
        const std::int32_t index = limitedTrigTableIndex(frequency, invSampleRate, maxFrequency, table);
        if (sameResonanceAndGain && index == state.coefficientIndex)
            return;
        state.coefficientIndex = index;
        state.coefficientGain = gain;
        const Coefficients<T> coefficients = coefficientsFor<response>(index, resonance, gain, table);
        state.norm = coefficients.norm;
        state.a1 = coefficients.a1;
        state.a2 = coefficients.a2;
        state.b1 = coefficients.b1;
        state.b0 = coefficients.b0;
    }

    template <typename T> struct Coefficients {
        T norm = T(0);
        T a1 = T(0);
        T a2 = T(0);
        T b1 = T(0);
        T b0 = T(0);
    };

    // The coefficients for a table entry. Out of line, since it runs only when entry, resonance or gain
    // change, and returning its values, so that a caller's state can stay in registers through a run
    // of samples.
    template <Response response, typename T>
    [[gnu::noinline]] static Coefficients<T> coefficientsFor(std::int32_t index, T resonance, T gain,
                                                             const TrigTable& table)
    {
        const BiquadPoles<T> poles = biquadPoles(index, resonance, table);
        Coefficients<T> coefficients;
        coefficients.norm = poles.norm;
        coefficients.a1 = poles.a1;
        coefficients.a2 = poles.a2;
        if constexpr (response == HighPass) {
            coefficients.b1 = -gain * (T(1) + poles.cosine) * poles.norm;
            coefficients.b0 = T(-0.5) * coefficients.b1;
        } else {
            coefficients.b1 = (T(1) - T(0.35) * resonance) * (T(1) - poles.cosine) * poles.norm;
            coefficients.b0 = T(0.5) * coefficients.b1;
        }
        return coefficients;
    }

    // One sample with the coefficients in place.
    template <typename T> [[gnu::always_inline]] static T filterSample(BiquadFilterLane<T>& state, T x)
    {
        const T y =
            state.b0 * (x + state.x2) + state.b1 * state.x1 - state.a1 * state.y1 - state.a2 * state.y2;
        state.x2 = state.x1;
        state.x1 = x;
        state.output = y;
        storeFeedback(y, state.y1, state.y2);
        return y;
    }

    template <Response response, typename T>
    [[gnu::always_inline]] static T step(BiquadFilterLane<T>& state, T x, T frequency, T resonance, T gain,
                                         T invSampleRate, T maxFrequency, const TrigTable& table)
    {
        recompute<response>(state, frequency, resonance, gain, invSampleRate, maxFrequency, table);
        return filterSample(state, x);
    }

    BiquadFilterLane<float> singleLane;
    BiquadFilterLane<double> doubleLane;
};

} // namespace korval
