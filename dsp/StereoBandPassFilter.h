// The band-pass of BandPassFilter run on a left and a right input with one shared coefficient set, in
// both precisions.
#pragma once

#include "dsp/LaneSet.h"

#include "dsp/BandPassFilter.h"
#include "dsp/BiquadPoles.h"
#include "dsp/SecondOrderRecursion.h"
#include "dsp/TrigTable.h"

#include <cstdint>
#include <type_traits>

namespace korval {
KORVAL_LANES_BEGIN

// One precision's state: the feedback coefficients and their arguments, g, and each channel's history.
template <typename T> struct StereoBandPassFilterLane : FeedbackCoefficients<T> {
    T g = T(0);
    FilterChannel<T> left;
    FilterChannel<T> right;
};

// Constant-peak band-pass on two channels: gain 5 * resonance + 1 at the table frequency,
// Q = (24 * resonance + 1) / 2. No lower frequency limit; the centre is held at half the sample rate
// from above, since beyond it the recursion grows without bound, and the table index is held at 0
// for frequencies at or below 0 Hz and for NaN.
class StereoBandPassFilter {
public:
    // One sample per channel, left first. Coefficients are recomputed only when frequency or
    // resonance differ from the last recomputation's raw arguments, or after a reset.
    [[gnu::always_inline]] void process(float xLeft, float xRight, float frequency, float resonance,
                                        float invSampleRate, const TrigTable& table)
    {
        step(singleLane, xLeft, xRight, frequency, resonance, invSampleRate, table);
    }
    [[gnu::always_inline]] void processDouble(double xLeft, double xRight, double frequency, double resonance,
                                              double invSampleRate, const TrigTable& table)
    {
        step(doubleLane, xLeft, xRight, frequency, resonance, invSampleRate, table);
    }

    // For code written over the sample type that holds frequency and resonance for a stretch of
    // samples: update() brings the coefficients up to date as a process call with these arguments does
    // first, and processUpdated() then filters one sample per channel with the coefficients in place.
    // An update followed by processUpdated() is exactly one process call, and a process call with the
    // same arguments after it recomputes nothing, so one update serves every sample of the stretch.
    template <typename T>
    [[gnu::always_inline]] void update(T frequency, T resonance, T invSampleRate, const TrigTable& table)
    {
        recompute(laneOf<T>(), frequency, resonance, invSampleRate, table);
    }
    template <typename T> [[gnu::always_inline]] void processUpdated(T xLeft, T xRight)
    {
        filterSamples(laneOf<T>(), xLeft, xRight);
    }

    // True when the left history of precision T is all zero: a zero left input then gives a zero left
    // output and leaves that history so (up to the sign of a zero, which no later value depends on).
    template <typename T> bool leftAtRest() const { return lane<T>().left.atRest(); }

    // For code that steps the right channel itself: sets the right channel's history and last output
    // of precision T; everything else stays.
    template <typename T> void setRightChannel(const FilterChannel<T>& channel)
    {
        laneOf<T>().right = channel;
    }

    // Clears history and outputs in both precisions and marks the remembered arguments unset, so the
    // next call recomputes whatever its arguments. Coefficients stay.
    void reset()
    {
        resetLane(singleLane);
        resetLane(doubleLane);
    }

    float leftOutput() const { return singleLane.left.output; }
    float rightOutput() const { return singleLane.right.output; }
    double leftOutputDouble() const { return doubleLane.left.output; }
    double rightOutputDouble() const { return doubleLane.right.output; }

    // Read access to one precision's state, for code templated on the sample type.
    template <typename T> const StereoBandPassFilterLane<T>& lane() const
    {
        if constexpr (std::is_same_v<T, float>)
            return singleLane;
        else
            return doubleLane;
    }

private:
    template <typename T> StereoBandPassFilterLane<T>& laneOf()
    {
        if constexpr (std::is_same_v<T, float>)
            return singleLane;
        else
            return doubleLane;
    }

    template <typename T> static void resetLane(StereoBandPassFilterLane<T>& state)
    {
        state.left = FilterChannel<T>{};
        state.right = FilterChannel<T>{};
        state.forgetArguments();
    }

    template <typename T>
    [[gnu::always_inline]] static void recompute(StereoBandPassFilterLane<T>& state, T frequency, T resonance,
                                                 T invSampleRate, const TrigTable& table)
    {
        // Index N/2 is exactly half the sample rate, so holding the index there limits the centre
        // frequency; the lower hold only keeps the read inside the table. Past N/2 the sine turns
        // negative and the poles leave the unit circle, the further the faster. At N/2 itself the single
        // table holds -8.7e-8 (single-precision pi lies just above pi), so the single path's poles sit a hair
        // outside the unit circle there: growth by a factor e takes over 10^7 steps.
        const auto halfTurn = static_cast<std::int32_t>(table.size() / 2);
        if (state.needsCoefficients(frequency, resonance, true, [&] {
                return clampIndex(trigTableIndex(frequency, invSampleRate, table), 0, halfTurn);
            }))
            setBandPassCoefficients(state, bandPassCoefficients(state.coefficientIndex, resonance, table));
    }

    template <typename T>
    [[gnu::always_inline]] static void step(StereoBandPassFilterLane<T>& state, T xLeft, T xRight,
                                            T frequency, T resonance, T invSampleRate, const TrigTable& table)
    {
        recompute(state, frequency, resonance, invSampleRate, table);
        filterSamples(state, xLeft, xRight);
    }

    // One sample per channel with the coefficients in place, left first.
    template <typename T>
    [[gnu::always_inline]] static void filterSamples(StereoBandPassFilterLane<T>& state, T xLeft, T xRight)
    {
        state.left.step(xLeft, bandPassFeedForward(state.g, xLeft, state.left.x2), state.a1, state.a2);
        state.right.step(xRight, bandPassFeedForward(state.g, xRight, state.right.x2), state.a1, state.a2);
    }

    StereoBandPassFilterLane<float> singleLane;
    StereoBandPassFilterLane<double> doubleLane;
};

KORVAL_LANES_END
} // namespace korval
