// A mono band-pass whose peak gain grows with the resonance, with table-driven coefficients, in both
// precisions.
#pragma once

#include "dsp/BiquadPoles.h"
#include "dsp/TrigTable.h"

#include <cstdint>
#include <type_traits>

namespace korval {

// One precision's state, in the order norm, a1, a2, g, x1, x2, y1, y2, last frequency, last resonance,
// output, coefficient index.
template <typename T> struct BandPassFilterLane {
    T norm = T(0); // 1 / (1 + alpha)
    T a1 = T(0);   // feedback coefficient of y[n-1]
    T a2 = T(0);   // feedback coefficient of y[n-2]
    T g = T(0);    // coefficient of x[n], and minus the coefficient of x[n-2]
    T x1 = T(0);
    T x2 = T(0);
    T y1 = T(0); // previous output, flushed to 0 below 1e-16 in magnitude
    T y2 = T(0);
    T lastFrequency = T(-1); // raw arguments of the last recomputation; -1 and -1 mean unset
    T lastResonance = T(-1);
    T output = T(0);                    // last output, not flushed
    std::int32_t coefficientIndex = -1; // table entry the coefficients were formed from; -1: none
};

// The band-pass coefficients of BandPassFilter and StereoBandPassFilter for a table entry that the
// caller has held inside the table.
template <typename T> struct BandPassCoefficients {
    T norm = T(0);
    T a1 = T(0);
    T a2 = T(0);
    T g = T(0);
};

// Out of line, since it runs only when entry or resonance change, and returning its values, so that a
// caller's filter state can stay in registers through a run of samples.
template <typename T>
[[gnu::noinline]] BandPassCoefficients<T> bandPassCoefficients(std::int32_t index, T resonance,
                                                               const TrigTable& table)
{
    const BiquadPoles<T> poles = biquadPoles(index, resonance, table);
    BandPassCoefficients<T> coefficients;
    coefficients.norm = poles.norm;
    coefficients.a1 = poles.a1;
    coefficients.a2 = poles.a2;
    coefficients.g = (T(5) * resonance + T(1)) * poles.alpha * poles.norm;
    return coefficients;
}

// Constant-peak band-pass: gain 5 * resonance + 1 at the table frequency, Q = (24 * resonance + 1) / 2.
// The centre frequency is held inside 100 Hz .. maxFrequency.
class BandPassFilter {
public:
    // One sample. Coefficients are recomputed only when frequency or resonance differ from the last
    // recomputation's raw arguments, or after a reset. Callers pass half the sample rate as
    // maxFrequency. Returns the new output, also kept in the output field of that precision.
    [[gnu::always_inline]] float process(float x, float frequency, float resonance, float invSampleRate,
                                         float maxFrequency, const TrigTable& table)
    {
        return step(singleLane, x, frequency, resonance, invSampleRate, maxFrequency, table);
    }
    [[gnu::always_inline]] double processDouble(double x, double frequency, double resonance,
                                                double invSampleRate, double maxFrequency,
                                                const TrigTable& table)
    {
        return step(doubleLane, x, frequency, resonance, invSampleRate, maxFrequency, table);
    }

    // For code written over the sample type that holds frequency and resonance for a stretch of
    // samples: update() brings the coefficients up to date as a process call with these arguments does
    // first, and processUpdated() then filters one sample with the coefficients in place. An update
    // followed by processUpdated() is exactly one process call, and a process call with the same
    // arguments after it recomputes nothing, so one update serves every sample of the stretch.
    template <typename T>
    [[gnu::always_inline]] void update(T frequency, T resonance, T invSampleRate, T maxFrequency,
                                       const TrigTable& table)
    {
        recompute(laneOf<T>(), frequency, resonance, invSampleRate, maxFrequency, table);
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
        BandPassFilterLane<T>& state = laneOf<T>();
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
        const BandPassFilterLane<T>& state = lane<T>();
        return state.x1 == T(0) && state.x2 == T(0) && state.y1 == T(0) && state.y2 == T(0);
    }

    // Read access to one precision's state, for code templated on the sample type.
    template <typename T> const BandPassFilterLane<T>& lane() const
    {
        if constexpr (std::is_same_v<T, float>)
            return singleLane;
        else
            return doubleLane;
    }

private:
    template <typename T> BandPassFilterLane<T>& laneOf()
    {
        if constexpr (std::is_same_v<T, float>)
            return singleLane;
        else
            return doubleLane;
    }

    template <typename T> static void clearLane(BandPassFilterLane<T>& state)
    {
        state.x1 = T(0);
        state.x2 = T(0);
        state.y1 = T(0);
        state.y2 = T(0);
    }

    template <typename T> static void resetLane(BandPassFilterLane<T>& state)
    {
        clearLane(state);
        state.output = T(0);
        state.lastFrequency = T(-1);
        state.lastResonance = T(-1);
        state.coefficientIndex = -1;
    }

    template <typename T>
    [[gnu::always_inline]] static void recompute(BandPassFilterLane<T>& state, T frequency, T resonance,
                                                 T invSampleRate, T maxFrequency, const TrigTable& table)
    {
        if (repeatsArguments(state.coefficientIndex, state.lastFrequency, state.lastResonance, frequency,
                             resonance))
            return;
        // A new frequency often falls on the entry of the last one (a sweeping centre stays on one entry
        // for several frames); with the same resonance the coefficients would come out as they are.
        const bool sameResonance = state.coefficientIndex >= 0 && resonance == state.lastResonance;
        state.lastFrequency = frequency;
        state.lastResonance = resonance;
        const std::int32_t index = limitedTrigTableIndex(frequency, invSampleRate, maxFrequency, table);
        if (sameResonance && index == state.coefficientIndex)
            return;
        state.coefficientIndex = index;
        const BandPassCoefficients<T> coefficients = bandPassCoefficients(index, resonance, table);
        state.norm = coefficients.norm;
        state.a1 = coefficients.a1;
        state.a2 = coefficients.a2;
        state.g = coefficients.g;
    }

    // One sample with the coefficients in place.
    template <typename T> [[gnu::always_inline]] static T filterSample(BandPassFilterLane<T>& state, T x)
    {
        const T y = state.g * x - state.g * state.x2 - state.a1 * state.y1 - state.a2 * state.y2;
        state.x2 = state.x1;
        state.x1 = x;
        state.output = y;
        storeFeedback(y, state.y1, state.y2);
        return y;
    }

    template <typename T>
    [[gnu::always_inline]] static T step(BandPassFilterLane<T>& state, T x, T frequency, T resonance,
                                         T invSampleRate, T maxFrequency, const TrigTable& table)
    {
        recompute(state, frequency, resonance, invSampleRate, maxFrequency, table);
        return filterSample(state, x);
    }

    BandPassFilterLane<float> singleLane;
    BandPassFilterLane<double> doubleLane;
};

} // namespace korval
