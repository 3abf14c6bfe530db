// A mono second-order filter with a high-pass and a low-pass operation and table-driven coefficients,
// in both precisions. Each instance is used with one of the two operations.
#pragma once

#include "dsp/LaneSet.h"

#include "dsp/BiquadPoles.h"
#include "dsp/SecondOrderRecursion.h"
#include "dsp/TrigTable.h"

#include <cstdint>
#include <type_traits>

namespace korval {
KORVAL_LANES_BEGIN

// The biquad feed-forward part b0 (x + x2) + b1 x1 of input x with the history's x1 and x2.
template <typename S> [[gnu::always_inline]] inline S biquadFeedForward(S b0, S b1, S x, S x1, S x2)
{
    return b0 * (x + x2) + b1 * x1;
}

// One precision's state: the feedback coefficients and their arguments, the history, b1 and b0.
template <typename T> struct BiquadFilterLane : FeedbackCoefficients<T>, FilterChannel<T> {
    T b1 = T(0);              // coefficient of x[n-1]
    T b0 = T(0);              // coefficient of x[n] and of x[n-2]
    T coefficientGain = T(0); // the high-pass gain the coefficients were formed with
};

// Q = (24 * resonance + 1) / 2. The high-pass has gain `gain` at the Nyquist frequency; the low-pass
// has DC gain 1 - 0.35 * resonance. The cutoff is held inside 100 Hz .. maxFrequency.
class BiquadFilter : public MonoFilterLanes<BiquadFilterLane> {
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

private:
    enum Response { HighPass, LowPass };

    template <Response response, typename T>
    [[gnu::always_inline]] static void recompute(BiquadFilterLane<T>& state, T frequency, T resonance, T gain,
                                                 T invSampleRate, T maxFrequency, const TrigTable& table)
    {
        // The high-pass gain shapes the coefficients too.
        if (!state.needsCoefficients(frequency, resonance, gain == state.coefficientGain, [&] {
                return limitedTrigTableIndex(frequency, invSampleRate, maxFrequency, table);
            }))
            return;
        state.coefficientGain = gain;
        const Coefficients<T> coefficients =
            coefficientsFor<response>(state.coefficientIndex, resonance, gain, table);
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
        return state.step(x, biquadFeedForward(state.b0, state.b1, x, state.x1, state.x2), state.a1,
                          state.a2);
    }

    template <Response response, typename T>
    [[gnu::always_inline]] static T step(BiquadFilterLane<T>& state, T x, T frequency, T resonance, T gain,
                                         T invSampleRate, T maxFrequency, const TrigTable& table)
    {
        recompute<response>(state, frequency, resonance, gain, invSampleRate, maxFrequency, table);
        return filterSample(state, x);
    }
};

KORVAL_LANES_END
} // namespace korval
