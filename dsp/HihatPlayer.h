// Player of a two-part hi-hat recording: the closed hit before the split point, the open hit from it on,
// each with its own linear fade. A trigger of either part replaces whatever the player was sounding.
#pragma once

#include "dsp/LaneSet.h"

#include "dsp/SampleData.h"
#include "dsp/TableIndex.h"
#include "dsp/TwinLanes.h"

#include <cstdint>

namespace korval {
KORVAL_LANES_BEGIN

enum class HihatMode : std::int32_t { Closed = 0, Open = 1 };

template <typename T> struct HihatPlayerLane {
    T split = T(0);             // first sample of the open part
    T inverseSplit = T(0);      // 1 / split: the closed fade's scale
    T inverseOpenLength = T(0); // 1 / (size - split + 1): the open fade's scale
    T output = T(0);
    T position = T(0); // read position in source samples
    T level = T(0);    // fade gain, 1 down to 0; 0 means silent
    T decayFactor = T(0);
};

class HihatPlayer {
public:
    // Binds the recording once, with split the first sample of the open part. A null recording, or a split
    // outside 1..size, leaves the player unbound and silent and gives false; otherwise the player rests
    // silent at the end of the recording.
    bool bind(const SampleData* data, float split)
    {
        sample = nullptr;
        mode = HihatMode::Closed;
        singleLane = {};
        doubleLane = {};
        if (data == nullptr || !(split >= 1.0f && split <= static_cast<float>(data->size())))
            return false;
        sample = data;
        singleLane.position = static_cast<float>(sample->size());
        singleLane.split = split;
        singleLane.inverseSplit = 1.0f / split;
        singleLane.inverseOpenLength = 1.0f / (static_cast<float>(sample->size()) - (split - 1.0f));
        const double splitDouble = static_cast<double>(split);
        doubleLane.position = static_cast<double>(sample->size());
        doubleLane.split = splitDouble;
        doubleLane.inverseSplit = 1.0 / splitDouble;
        doubleLane.inverseOpenLength = 1.0 / (static_cast<double>(sample->size()) - (splitDouble - 1.0));
        return true;
    }

    // Starts the closed part from sample 0 at level 1, fade factor 5 - 4 * (2 * decay - decay^4): decay 1
    // fades to 0 at the split, decay 0 at a fifth of it. Ignored while no recording is bound.
    void triggerClosed(float decay)
    {
        if (sample == nullptr)
            return;
        mode = HihatMode::Closed;
        startClosed(singleLane, decay);
        startClosed(doubleLane, static_cast<double>(decay));
    }

    // Starts the open part from the split at level 1, fade factor 7 - 6 * (2 * decay - decay^4): decay 1
    // fades to 0 at the end of the recording, decay 0 after a seventh of the open part.
    void triggerOpen(float decay)
    {
        if (sample == nullptr)
            return;
        mode = HihatMode::Open;
        startOpen(singleLane, decay);
        startOpen(doubleLane, static_cast<double>(decay));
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

    // One output sample; rate is a playback-speed factor (1 = the recording's own pitch).
    [[gnu::always_inline]] float process(float rate) { return step<float>(rate); }
    [[gnu::always_inline]] double processDouble(double rate) { return step<double>(rate); }

    // The step of T's precision, for callers written as templates over the sample type:
    // process() for float, processDouble() for double. It is a run of one.
    template <typename T> [[gnu::always_inline]] T step(T rate);

    // count steps at once, frame i's output to out[i], with the part's constants and the player's
    // state held in locals through the run; a run gives the values and end state of its frames
    // stepped one at a time.
    template <typename T> void stepRun(T rate, T* out, std::int32_t count);

    template <typename T> const HihatPlayerLane<T>& lane() const
    {
        return laneFor<T>(singleLane, doubleLane);
    }

    HihatMode currentMode() const { return mode; }

private:
    template <typename T> static T fourthPower(T x)
    {
        const T square = x * x;
        return square * square;
    }

    // The steps of stepRun in the part Closed names, from frame i while the player sounds; returns
    // the frames stepped.
    template <bool Closed, typename T>
    [[gnu::always_inline]] std::int32_t runPart(HihatPlayerLane<T>& lane, T advance, T* out, std::int32_t i,
                                                std::int32_t count) const
    {
        const T split = lane.split;
        const T scale = Closed ? lane.inverseSplit : lane.inverseOpenLength;
        const T decayFactor = lane.decayFactor;
        const T end = Closed ? split : static_cast<T>(sample->size());
        const std::uint8_t* data = sample->data();
        T position = lane.position;
        T level = lane.level;
        T output = lane.output;
        while (i < count) {
            position += advance;
            T next = T(0);
            if constexpr (Closed)
                next = T(1) - position * decayFactor * scale;
            else
                next = T(1) - (position - split) * decayFactor * scale;
            // "Not above 0" rather than "below 0", so a NaN level falls silent too.
            level = next > T(0) ? next : T(0);
            const std::int32_t index = indexOf(position);
            // A part ends at its last sample; a position in front of the recording (a negative rate) or
            // a NaN position ends it as well, so no read ever leaves the recording.
            if (!(position < end) || index < 0) {
                level = T(0);
                output = T(0);
                out[i++] = output;
                break;
            }
            output = static_cast<T>(data[index] - kSampleZero) * level * T(1.0 / 256.0);
            out[i++] = output;
            if (level == T(0))
                break;
        }
        lane.position = position;
        lane.level = level;
        lane.output = output;
        return i;
    }

    template <typename T> static void startClosed(HihatPlayerLane<T>& lane, T decay)
    {
        lane.position = T(0);
        lane.level = T(1);
        lane.decayFactor = T(5) - T(4) * (T(2) * decay - fourthPower(decay));
    }

    template <typename T> static void startOpen(HihatPlayerLane<T>& lane, T decay)
    {
        lane.position = lane.split;
        lane.level = T(1);
        lane.decayFactor = T(7) - T(6) * (T(2) * decay - fourthPower(decay));
    }

    const SampleData* sample = nullptr; // not owned
    HihatMode mode = HihatMode::Closed;
    HihatPlayerLane<float> singleLane;
    HihatPlayerLane<double> doubleLane;
};

template <typename T> inline T HihatPlayer::step(T rate)
{
    T output = T(0);
    stepRun(rate, &output, 1);
    return output;
}

template <typename T> inline void HihatPlayer::stepRun(T rate, T* out, std::int32_t count)
{
    HihatPlayerLane<T>& lane = laneFor<T>(singleLane, doubleLane);
    std::int32_t i = 0;
    if (lane.level != T(0) && count > 0) {
        const T advance = rate * sample->lane<T>().step;
        i = mode == HihatMode::Closed ? runPart<true>(lane, advance, out, i, count)
                                      : runPart<false>(lane, advance, out, i, count);
    }
    // A silent player outputs 0 at each step.
    if (i < count)
        lane.output = T(0);
    for (; i < count; ++i)
        out[i] = T(0);
}

KORVAL_LANES_END
} // namespace korval
