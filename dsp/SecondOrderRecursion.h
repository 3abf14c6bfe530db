// What every second-order filter shares: the recursion y = f - a1 y1 - a2 y2 it ends in, with the
// feedback flush, written once over a sample type that is a plain value or a vector of lanes, and the
// per-lane bookkeeping of a channel's history and of the arguments its coefficients were formed from.
#pragma once

#include "dsp/LaneSet.h"

#include "dsp/FeedbackFlush.h"
#include "dsp/SampleVector.h"
#include "dsp/TwinLanes.h"

#include <cstdint>

namespace korval {
KORVAL_LANES_BEGIN

// The two stored outputs of a second-order recursion moved on by its new output y: y2 takes y1, and y1
// the value a filter stores as its previous output (flushedFeedback), except that a runaway y clears
// both (storeFeedback). For vector lanes laneMask names the lanes that hold filters (bit k: lane k),
// which the lanes' storeFeedback looks at; a plain value has one lane.
template <typename T> [[gnu::always_inline]] inline void storeOutputs(T y, T& y1, T& y2, int)
{
    storeFeedback(y, y1, y2);
}
template <typename T>
[[gnu::always_inline]] inline void storeOutputs(SampleVector<T> y, SampleVector<T>& y1, SampleVector<T>& y2,
                                                int laneMask)
{
    SampleVector<T>::storeFeedback(y, laneMask, y1, y2);
}

// One step of the recursion: y = f - a1 y1 - a2 y2, evaluated left to right, f being the filter's
// feed-forward part (g x - g x2 for a band-pass, b0 (x + x2) + b1 x1 for a biquad), then the stored
// outputs moved on (storeOutputs); returns y unflushed. S is a plain value or SampleVector lanes, whose
// operations round each lane as the plain operation would, so a filter in a lane gives exactly its
// samples stepped alone.
template <typename S>
[[gnu::always_inline]] inline S secondOrderFeedback(S f, S a1, S a2, S& y1, S& y2, int laneMask = 1)
{
    const S y = f - a1 * y1 - a2 * y2;
    storeOutputs(y, y1, y2, laneMask);
    return y;
}

// One channel's history of one precision: the last two inputs and outputs, and the last output.
template <typename T> struct FilterChannel {
    T x1 = T(0);
    T x2 = T(0);
    T y1 = T(0); // previous output, flushed to 0 below 1e-16 in magnitude
    T y2 = T(0);
    T output = T(0); // last output, not flushed

    // One sample with feed-forward part f (formed from x and this history) and the feedback
    // coefficients a1, a2; returns the output.
    [[gnu::always_inline]] T step(T x, T f, T a1, T a2)
    {
        x2 = x1;
        x1 = x;
        output = secondOrderFeedback(f, a1, a2, y1, y2);
        return output;
    }

    // Empties x1, x2, y1, y2; the last output stays.
    void clearHistory()
    {
        x1 = T(0);
        x2 = T(0);
        y1 = T(0);
        y2 = T(0);
    }

    // True when the history is all zero. A zero input then gives a zero output and leaves the history
    // so (up to the sign of a zero, which no later value depends on).
    bool atRest() const { return x1 == T(0) && x2 == T(0) && y1 == T(0) && y2 == T(0); }

    // The history and last output as the steps of a run left them.
    void setHistory(T newX1, T newX2, T newY1, T newY2, T newOutput)
    {
        x1 = newX1;
        x2 = newX2;
        y1 = newY1;
        y2 = newY2;
        output = newOutput;
    }
};

// The feedback coefficients of one precision and the arguments they were formed from.
template <typename T> struct FeedbackCoefficients {
    T norm = T(0);           // 1 / (1 + alpha)
    T a1 = T(0);             // feedback coefficient of y[n-1]
    T a2 = T(0);             // feedback coefficient of y[n-2]
    T lastFrequency = T(-1); // raw arguments of the last recomputation; -1 and -1 mean unset
    T lastResonance = T(-1);
    std::int32_t coefficientIndex = -1; // table entry the coefficients were formed from; -1: none

    // Whether an update to (frequency, resonance) must form the coefficients anew, for the table entry
    // entryOf() gives: not when the call repeats the remembered arguments exactly (a NaN never
    // repeats), nor when the new frequency falls on the entry of the last one (a sweep stays on one
    // entry for several frames, a frequency held at a limit for good) while the resonance and whatever
    // else shapes the coefficients (sameShape) stay. Remembers the arguments, and the entry when true.
    template <typename EntryOf>
    [[gnu::always_inline]] bool needsCoefficients(T frequency, T resonance, bool sameShape, EntryOf entryOf)
    {
        if (coefficientIndex >= 0 && frequency == lastFrequency && resonance == lastResonance)
            return false;
        const bool sameEntryKeeps = coefficientIndex >= 0 && resonance == lastResonance && sameShape;
        lastFrequency = frequency;
        lastResonance = resonance;
        const std::int32_t entry = entryOf();
        if (sameEntryKeeps && entry == coefficientIndex)
            return false;
        coefficientIndex = entry;
        return true;
    }

    // Marks the remembered arguments unset, so the next update recomputes whatever its arguments.
    void forgetArguments()
    {
        lastFrequency = T(-1);
        lastResonance = T(-1);
        coefficientIndex = -1;
    }
};

// A mono second-order filter's lanes of both precisions, each a FeedbackCoefficients, a FilterChannel
// and the filter's own feed-forward coefficients, with what every such filter does with them.
template <template <typename> class Lane> class MonoFilterLanes {
public:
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
        singleLane.clearHistory();
        doubleLane.clearHistory();
    }

    float output() const { return singleLane.output; }
    double outputDouble() const { return doubleLane.output; }

    // For blocks that step several filters side by side: sets the history and the last output of
    // precision T as the steps of the side-by-side run left them; coefficients and remembered
    // arguments stay.
    template <typename T> void setHistory(T x1, T x2, T y1, T y2, T output)
    {
        laneOf<T>().setHistory(x1, x2, y1, y2, output);
    }

    // True when the history of precision T is all zero (FilterChannel::atRest).
    template <typename T> bool atRest() const { return lane<T>().atRest(); }

    // Read access to one precision's state, for code templated on the sample type.
    template <typename T> const Lane<T>& lane() const { return laneFor<T>(singleLane, doubleLane); }

protected:
    template <typename T> Lane<T>& laneOf() { return laneFor<T>(singleLane, doubleLane); }

    template <typename T> static void resetLane(Lane<T>& state)
    {
        state.clearHistory();
        state.output = T(0);
        state.forgetArguments();
    }

    Lane<float> singleLane;
    Lane<double> doubleLane;
};

KORVAL_LANES_END
} // namespace korval
