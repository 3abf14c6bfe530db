// One-shot player of a SampleData with a linear fade whose length is set at trigger time.
#pragma once

#include "dsp/LaneSet.h"

#include "dsp/SampleData.h"
#include "dsp/TableIndex.h"
#include "dsp/TwinLanes.h"

#include <cstdint>

namespace korval {
KORVAL_LANES_BEGIN

template <typename T> struct SamplePlayerLane {
    T position = T(0);    // read position in source samples
    T output = T(0);      // last output
    T level = T(0);       // fade gain, 1 down to 0; 0 means silent
    T decayFactor = T(0); // fade slope: 1 fades over the whole recording, 9 over its first ninth
};

class SamplePlayer {
public:
    // Binds the recording once. A null recording unbinds and silences the player and gives false; otherwise
    // the player rests silent at the end of the recording.
    bool bind(const SampleData* data)
    {
        sample = data;
        singleLane = {};
        doubleLane = {};
        if (sample == nullptr)
            return false;
        singleLane.position = static_cast<float>(sample->size());
        doubleLane.position = static_cast<double>(sample->size());
        return true;
    }

    // Starts the recording from its first sample at level 1. decay (normally 0..1) sets the fade: factor
    // 9 - 8 * (2 * decay - decay^2), so decay 1 fades over the whole recording and decay 0 over its first
    // ninth. Ignored while no recording is bound.
    void trigger(float decay)
    {
        if (sample == nullptr)
            return;
        start(singleLane, decay);
        start(doubleLane, static_cast<double>(decay));
    }

    // Stopped: at the end of the recording, level 0.
    void reset()
    {
        const std::uint32_t size = sample != nullptr ? sample->size() : 0;
        singleLane.position = static_cast<float>(size);
        singleLane.level = 0.0f;
        singleLane.output = 0.0f;
        doubleLane.position = static_cast<double>(size);
        doubleLane.level = 0.0;
        doubleLane.output = 0.0;
    }

    // One output sample in -0.5..127/256 times the level. rate is a playback-speed factor (1 = the
    // recording's own pitch) multiplying the recording's step.
    [[gnu::always_inline]] float process(float rate) { return step<float>(rate); }
    [[gnu::always_inline]] double processDouble(double rate) { return step<double>(rate); }

    // The step of T's precision, for callers written as templates over the sample type:
    // process() for float, processDouble() for double.
    template <typename T> [[gnu::always_inline]] T step(T rate);

    // count steps of precision T at the same rate, step i's output to out[i]: the same outputs and
    // state as count step calls, on local copies, with the per-step product formed once.
    template <typename T> void stepRun(T rate, T* out, std::int32_t count);

    template <typename T> const SamplePlayerLane<T>& lane() const
    {
        return laneFor<T>(singleLane, doubleLane);
    }

private:
    template <typename T> static void start(SamplePlayerLane<T>& lane, T decay)
    {
        lane.position = T(0);
        lane.level = T(1);
        lane.decayFactor = T(9) - T(8) * (T(2) * decay - decay * decay);
    }

    const SampleData* sample = nullptr; // not owned
    SamplePlayerLane<float> singleLane;
    SamplePlayerLane<double> doubleLane;
};

template <typename T> inline T SamplePlayer::step(T rate)
{
    SamplePlayerLane<T>& lane = laneFor<T>(singleLane, doubleLane);
    if (lane.level == T(0)) {
        lane.output = T(0);
        return lane.output;
    }
    const SampleDataLane<T>& shared = sample->lane<T>();
    lane.position += rate * shared.step;
    const T level = T(1) - lane.position * shared.inverseSize * lane.decayFactor;
    // "Not above 0" rather than "below 0", so a NaN level falls silent too.
    lane.level = level > T(0) ? level : T(0);
    const std::int32_t index = indexOf(lane.position);
    // The part ends at its last sample; a position in front of the recording (a negative rate) or a NaN
    // position ends it as well, so no read ever leaves the recording.
    if (!(lane.position < static_cast<T>(sample->size())) || index < 0) {
        lane.level = T(0);
        lane.output = T(0);
        return lane.output;
    }
    lane.output = static_cast<T>(sample->data()[index] - kSampleZero) * lane.level * T(1.0 / 256.0);
    return lane.output;
}

template <typename T> inline void SamplePlayer::stepRun(T rate, T* out, std::int32_t count)
{
    SamplePlayerLane<T>& lane = laneFor<T>(singleLane, doubleLane);
    std::int32_t i = 0;
    if (lane.level != T(0) && count > 0) {
        const SampleDataLane<T>& shared = sample->lane<T>();
        const T advance = rate * shared.step;
        const T inverseSize = shared.inverseSize;
        const T decayFactor = lane.decayFactor;
        const T end = static_cast<T>(sample->size());
        const std::uint8_t* data = sample->data();
        T position = lane.position;
        T level = lane.level;
        T output = lane.output;
        while (i < count) {
            position += advance;
            const T next = T(1) - position * inverseSize * decayFactor;
            level = next > T(0) ? next : T(0);
            // Outside the recording (or NaN) the player stops; inside it the index is never negative.
            if (!(position >= T(0) && position < end)) {
                level = T(0);
                output = T(0);
                out[i++] = output;
                break;
            }
            output =
                static_cast<T>(data[indexOfNonNegative(position)] - kSampleZero) * level * T(1.0 / 256.0);
            out[i++] = output;
            if (level == T(0))
                break;
        }
        lane.position = position;
        lane.level = level;
        lane.output = output;
    }
    // A silent player outputs 0 at each step.
    if (i < count)
        lane.output = T(0);
    for (; i < count; ++i)
        out[i] = T(0);
}

KORVAL_LANES_END
} // namespace korval
