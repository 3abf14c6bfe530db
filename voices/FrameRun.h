// A run of frames without events: what every group's render reads besides its own state, and how it
// adds its samples to the sums of each frame.
#pragma once

#include "dsp/SampleVector.h"
#include "voices/SharedState.h"

#include <cstdint>

namespace korval {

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

// left[i] += x[i] * gainLeft and right[i] += x[i] * gainRight for the first count frames, several
// frames at a time in vector lanes.
template <typename T>
inline void addPannedRun(const T* x, T gainLeft, T gainRight, T* left, T* right, std::int32_t count)
{
    using Vector = SampleVector<T>;
    constexpr auto kLanes = static_cast<std::int32_t>(Vector::kLanes);
    const Vector leftGain = Vector::all(gainLeft);
    const Vector rightGain = Vector::all(gainRight);
    std::int32_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        const Vector sample = Vector::load(x + i);
        (Vector::load(left + i) + sample * leftGain).store(left + i);
        (Vector::load(right + i) + sample * rightGain).store(right + i);
    }
    for (; i < count; ++i) {
        left[i] += x[i] * gainLeft;
        right[i] += x[i] * gainRight;
    }
}

// sum[i] += x[i] for the first count frames, several frames at a time in vector lanes.
template <typename T> inline void addRun(const T* x, T* sum, std::int32_t count)
{
    using Vector = SampleVector<T>;
    constexpr auto kLanes = static_cast<std::int32_t>(Vector::kLanes);
    std::int32_t i = 0;
    for (; i + kLanes <= count; i += kLanes)
        (Vector::load(sum + i) + Vector::load(x + i)).store(sum + i);
    for (; i < count; ++i)
        sum[i] += x[i];
}

// x[i] = x[i] * gain for the first count frames, several frames at a time in vector lanes.
template <typename T> inline void scaleRun(T* x, T gain, std::int32_t count)
{
    using Vector = SampleVector<T>;
    constexpr auto kLanes = static_cast<std::int32_t>(Vector::kLanes);
    const Vector factor = Vector::all(gain);
    std::int32_t i = 0;
    for (; i + kLanes <= count; i += kLanes)
        (Vector::load(x + i) * factor).store(x + i);
    for (; i < count; ++i)
        x[i] = x[i] * gain;
}

} // namespace korval
