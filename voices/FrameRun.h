// A run of frames without events: what every group's render reads besides its own state, and how it
// adds its samples to the sums of each frame.
#pragma once

#include "dsp/LaneSet.h"

#include "dsp/SampleVector.h"
#include "voices/SharedState.h"

#include <cstdint>

namespace korval {
KORVAL_LANES_BEGIN

// Longest run the engine renders in one pass; a longer stretch without events is cut into such runs.
inline constexpr std::int32_t kMaxRunFrames = 256;

// Per frame of the run, in frame order. Nothing changes inside a run but what the groups compute
// themselves: parameters, velocities and triggers only act at the frame that starts a run.
template <typename T> struct RunInputs {
    std::int32_t count = 0;                     // frames in the run
    const T* noise = nullptr;                   // the frame's noise value w
    const T* squareSum = nullptr;               // Elektro: the square bank's six-square mix after its step
    const T* squarePair = nullptr;              // Elektro: the bank's 540/800 Hz pair after its step
    const std::int32_t* rimshotDraws = nullptr; // House: the rimshot's own draw in each frame it sounds
};

// The inputs of one frame: the noise value w and the square bank as it stands.
template <typename T> RunInputs<T> singleFrameInputs(const SharedState& shared, const T& w)
{
    RunInputs<T> inputs;
    inputs.count = 1;
    inputs.noise = &w;
    inputs.squareSum = &shared.squareBank.lane<T>().sumOutput;
    inputs.squarePair = &shared.squareBank.lane<T>().pairOutput;
    return inputs;
}

// Adds sample (one frame's, or the lanes of several frames', lanesAt) with its pan gains to the sums at
// left and right: left += sample * gainLeft, then right += sample * gainRight.
template <typename S, typename T>
[[gnu::always_inline]] inline void addPannedLanes(S sample, T gainLeft, T gainRight, T* left, T* right)
{
    storeLanes(lanesAt<S>(left) + sample * lanesOf<S>(gainLeft), left);
    storeLanes(lanesAt<S>(right) + sample * lanesOf<S>(gainRight), right);
}

// left[i] += x[i] * gainLeft and right[i] += x[i] * gainRight for the first count frames, several
// frames at a time in vector lanes.
template <typename T>
inline void addPannedRun(const T* x, T gainLeft, T gainRight, T* left, T* right, std::int32_t count)
{
    forFramesInLanes<T>(
        0, count, [&](auto lanes, std::int32_t i) __attribute__((always_inline)) {
            using S = decltype(lanes);
            const S sample = lanesAt<S>(x + i);
            addPannedLanes(sample, gainLeft, gainRight, left + i, right + i);
        });
}

// sum[i] += x[i] for the first count frames, several frames at a time in vector lanes.
template <typename T> inline void addRun(const T* x, T* sum, std::int32_t count)
{
    forFramesInLanes<T>(
        0, count, [&](auto lanes, std::int32_t i) __attribute__((always_inline)) {
            using S = decltype(lanes);
            storeLanes(lanesAt<S>(sum + i) + lanesAt<S>(x + i), sum + i);
        });
}

// x[i] = x[i] * gain for the first count frames, several frames at a time in vector lanes.
template <typename T> inline void scaleRun(T* x, T gain, std::int32_t count)
{
    forFramesInLanes<T>(
        0, count, [&](auto lanes, std::int32_t i) __attribute__((always_inline)) {
            using S = decltype(lanes);
            storeLanes(lanesAt<S>(x + i) * lanesOf<S>(gain), x + i);
        });
}

KORVAL_LANES_END
} // namespace korval
