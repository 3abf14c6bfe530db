// A mono band-pass whose peak gain grows with the resonance, with table-driven coefficients, in both
// precisions.
#pragma once

#include "dsp/LaneSet.h"

#include "dsp/BiquadPoles.h"
#include "dsp/SecondOrderRecursion.h"
#include "dsp/TrigTable.h"

#include <cstdint>
#include <type_traits>

namespace korval {
KORVAL_LANES_BEGIN

// The band-pass feed-forward part g x - g x2 of input x with the history's x2.
template <typename S> [[gnu::always_inline]] inline S bandPassFeedForward(S g, S x, S x2)
{
    return g * x - g * x2;
}

// One precision's state: the feedback coefficients and their arguments, the history, and g.
template <typename T> struct BandPassFilterLane : FeedbackCoefficients<T>, FilterChannel<T> {
    T g = T(0); // coefficient of x[n], and minus the coefficient of x[n-2]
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

// A lane's band-pass coefficients set to those given.
template <typename T, typename Lane>
void setBandPassCoefficients(Lane& lane, const BandPassCoefficients<T>& coefficients)
{
    lane.norm = coefficients.norm;
    lane.a1 = coefficients.a1;
    lane.a2 = coefficients.a2;
    lane.g = coefficients.g;
}

// Constant-peak band-pass: gain 5 * resonance + 1 at the table frequency, Q = (24 * resonance + 1) / 2.
// The centre frequency is held inside 100 Hz .. maxFrequency.
class BandPassFilter : public MonoFilterLanes<BandPassFilterLane> {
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

private:
    template <typename T>
    [[gnu::always_inline]] static void recompute(BandPassFilterLane<T>& state, T frequency, T resonance,
                                                 T invSampleRate, T maxFrequency, const TrigTable& table)
    {
        if (state.needsCoefficients(frequency, resonance, true, [&] {
                return limitedTrigTableIndex(frequency, invSampleRate, maxFrequency, table);
            }))
            setBandPassCoefficients(state, bandPassCoefficients(state.coefficientIndex, resonance, table));
    }

    // One sample with the coefficients in place.
    template <typename T> [[gnu::always_inline]] static T filterSample(BandPassFilterLane<T>& state, T x)
    {
        return state.step(x, bandPassFeedForward(state.g, x, state.x2), state.a1, state.a2);
    }

    template <typename T>
    [[gnu::always_inline]] static T step(BandPassFilterLane<T>& state, T x, T frequency, T resonance,
                                         T invSampleRate, T maxFrequency, const TrigTable& table)
    {
        recompute(state, frequency, resonance, invSampleRate, maxFrequency, table);
        return filterSample(state, x);
    }
};

KORVAL_LANES_END
} // namespace korval
