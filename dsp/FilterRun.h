// Runs of samples through one second-order filter whose coefficients are in place: the feed-forward
// part formed for the run first (several frames at a time in vector lanes, where it depends on the inputs
// alone), then the recursion frame by frame, each frame's operations those of one processUpdated() call.
#pragma once

#include "dsp/LaneSet.h"

#include "dsp/BandPassFilter.h"
#include "dsp/BiquadFilter.h"
#include "dsp/SampleVector.h"
#include "dsp/SecondOrderRecursion.h"

#include <cstdint>
#include <type_traits>

namespace korval {
KORVAL_LANES_BEGIN

// The recursion y = f - a1 y1 - a2 y2 of one filter (secondOrderFeedback), for a caller that steps it
// one frame at a time over feed-forward parts formed for the run, inside a frame loop of its own, so
// that it overlaps the caller's other per-frame work.
template <typename T> struct FeedbackRecursion {
    T a1 = T(0);
    T a2 = T(0);
    T y1 = T(0); // flushed, as the filter keeps it
    T y2 = T(0);
    T last = T(0); // the last output, unflushed

    // The frame's feed-forward part f in, its output out (in place).
    [[gnu::always_inline]] void step(T& f)
    {
        last = secondOrderFeedback(f, a1, a2, y1, y2);
        f = last;
    }
};

// The feed-forward part g x - g x2 of one band-pass with its coefficients in place, for count >= 1
// frames into f: depending on the inputs alone, it is formed for several frames at a time in vector
// lanes, with the same two products and the same subtraction per frame. x and f must not overlap.
template <typename T>
[[gnu::always_inline]] inline void bandPassForward(const BandPassFilterLane<T>& state, const T* x, T* f,
                                                   std::int32_t count)
{
    const T g = state.g;
    // Frames 0 and 1 reach back into the history for x2.
    f[0] = bandPassFeedForward(g, x[0], state.x2);
    if (count > 1)
        f[1] = bandPassFeedForward(g, x[1], state.x1);
    forFramesInLanes<T>(
        2, count, [&](auto lanes, std::int32_t i) __attribute__((always_inline)) {
            using S = decltype(lanes);
            storeLanes(bandPassFeedForward(lanesOf<S>(g), lanesAt<S>(x + i), lanesAt<S>(x + i - 2)), f + i);
        });
}

// The feed-forward part b0 (x + x2) + b1 x1 of one biquad (low- or high-pass), the same way.
template <typename T>
[[gnu::always_inline]] inline void biquadForward(const BiquadFilterLane<T>& state, const T* x, T* f,
                                                 std::int32_t count)
{
    const T b0 = state.b0;
    const T b1 = state.b1;
    // Frames 0 and 1 reach back into the history for x1 and x2.
    f[0] = biquadFeedForward(b0, b1, x[0], state.x1, state.x2);
    if (count > 1)
        f[1] = biquadFeedForward(b0, b1, x[1], x[0], state.x1);
    forFramesInLanes<T>(
        2, count, [&](auto lanes, std::int32_t i) __attribute__((always_inline)) {
            using S = decltype(lanes);
            storeLanes(biquadFeedForward(lanesOf<S>(b0), lanesOf<S>(b1), lanesAt<S>(x + i),
                                         lanesAt<S>(x + i - 1), lanesAt<S>(x + i - 2)),
                       f + i);
        });
}

// A run of one filter (band-pass or biquad) whose coefficients are in place that goes on only while
// the voice sounds: before frame i, more(i) does that frame's other work (an envelope's read and step,
// say) and returns false to stop there, leaving frame i and the rest unfiltered; once frame i's output
// y[i] is formed, then(i, y[i]) does the work that follows from it. Returns the frames filtered; the
// filter ends as that many processUpdated() calls leave it. The voice's work and the recursion share
// one loop so their dependency chains overlap. The feed-forward part is formed for all count frames;
// what lies past the stop is unused. x and y must not overlap.
template <typename Filter, typename T, typename More, typename Then>
[[gnu::always_inline]] inline std::int32_t secondOrderRunWhile(Filter& filter, const T* x, T* y,
                                                               std::int32_t count, More&& more, Then&& then)
{
    if (count <= 0)
        return 0;
    const auto& state = filter.template lane<T>();
    if constexpr (std::is_same_v<Filter, BandPassFilter>)
        bandPassForward(state, x, y, count);
    else
        biquadForward(state, x, y, count);
    const T a1 = state.a1;
    const T a2 = state.a2;
    T y1 = state.y1;
    T y2 = state.y2;
    T out = state.output;
    std::int32_t i = 0;
    for (; i < count && more(i); ++i) {
        out = secondOrderFeedback(y[i], a1, a2, y1, y2);
        y[i] = out;
        then(i, out);
    }
    if (i > 0) {
        const T x1 = x[i - 1];
        const T x2 = i > 1 ? x[i - 2] : state.x1;
        filter.template setHistory<T>(x1, x2, y1, y2, out);
    }
    return i;
}

// A band-pass run that goes on while more(i) says so, as secondOrderRunWhile.
template <typename T, typename More>
[[gnu::always_inline]] inline std::int32_t bandPassRunWhile(BandPassFilter& filter, const T* x, T* y,
                                                            std::int32_t count, More&& more)
{
    return secondOrderRunWhile(filter, x, y, count, more, [](std::int32_t, T) {});
}

// Two biquads in series whose coefficients are in place, the second filtering the first one's output,
// going on while more(i) says so as in secondOrderRunWhile: low[i] and high[i] are the two outputs for
// x[i], and both filters end as that many processUpdated() calls on each leave them. The second
// filter's whole per-sample formula runs on the first one's output as it comes, in the same loop, so
// the chains overlap instead of running one after the other. x must not overlap low or high.
template <typename T, typename More>
[[gnu::always_inline]] inline std::int32_t biquadSeriesRunWhile(BiquadFilter& first, BiquadFilter& second,
                                                                const T* x, T* low, T* high,
                                                                std::int32_t count, More&& more)
{
    const BiquadFilterLane<T>& next = second.template lane<T>();
    const T b0 = next.b0;
    const T b1 = next.b1;
    const T a1 = next.a1;
    const T a2 = next.a2;
    FilterChannel<T> channel = next;
    const std::int32_t filtered = secondOrderRunWhile(
        first, x, low, count, more, [&](std::int32_t i, T l) __attribute__((always_inline)) {
            high[i] = channel.step(l, biquadFeedForward(b0, b1, l, channel.x1, channel.x2), a1, a2);
        });
    if (filtered > 0)
        second.template setHistory<T>(channel.x1, channel.x2, channel.y1, channel.y2, channel.output);
    return filtered;
}

KORVAL_LANES_END
} // namespace korval
