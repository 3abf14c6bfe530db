// One-stage envelope: the square of a level ramping linearly from 1 to 0.
#pragma once

#include "dsp/LaneSet.h"

#include "dsp/DecayRateCurve.h"
#include "dsp/TwinLanes.h"

#include <cstdint>

namespace korval {
KORVAL_LANES_BEGIN

template <typename T> struct DecayEnvelopeLane {
    T level = T(0);
    T rate = T(0); // per-sample decrement
};

class DecayEnvelope {
public:
    static constexpr std::int32_t kRunning = 0;
    static constexpr std::int32_t kIdle = 2;

    // Starts at output 1. The rates get one jitter draw each, single precision first.
    void trigger(float time, float scaleF, double scaleD)
    {
        sharedOutput = 1.0;
        state = kRunning;
        singleLane.level = 1.0f;
        doubleLane.level = 1.0;
        singleLane.rate = jitterRate(timeToRate(time, scaleF), kJitter);
        doubleLane.rate = jitterRate(timeToRate(static_cast<double>(time), scaleD), kJitter);
    }

    void reset()
    {
        state = kIdle;
        sharedOutput = 0.0;
    }

    [[gnu::always_inline]] void process() { step<float>(); }
    [[gnu::always_inline]] void processDouble() { step<double>(); }

    // One step of the precision T; read output<T>() before stepping. The output is one double shared by
    // both precisions: the single step stores its single-precision square there.
    template <typename T> [[gnu::always_inline]] void step()
    {
        if (state != kRunning)
            return;
        auto& lane = laneFor<T>(singleLane, doubleLane);
        lane.level -= lane.rate;
        if (lane.level <= T(0)) {
            state = kIdle;
            sharedOutput = 0.0;
        } else {
            sharedOutput = static_cast<double>(lane.level * lane.level);
        }
    }

    // The shared output, rounded to single for the single path.
    // count frames of precision T at once: frame i's output, read before its step, goes to out[i].
    // Values and state end as after reading and stepping frame by frame.
    template <typename T> void outputRun(T* out, std::int32_t count)
    {
        T current = static_cast<T>(sharedOutput);
        std::int32_t i = 0;
        if (state == kRunning && count > 0) {
            auto& lane = laneFor<T>(singleLane, doubleLane);
            T level = lane.level;
            const T rate = lane.rate;
            for (; i < count; ++i) {
                out[i] = current;
                level -= rate;
                if (level <= T(0)) {
                    state = kIdle;
                    current = T(0);
                    ++i;
                    break;
                }
                current = level * level;
            }
            lane.level = level;
            sharedOutput = static_cast<double>(current);
        }
        for (; i < count; ++i)
            out[i] = current;
    }

    float output() const { return static_cast<float>(sharedOutput); }
    double outputDouble() const { return sharedOutput; }
    // The output of precision T, for render code written once over the sample type.
    template <typename T> T output() const { return static_cast<T>(sharedOutput); }
    // 0 running, 2 idle.
    std::int32_t stage() const { return state; }

private:
    static constexpr double kJitter = 0.00025;

    std::int32_t state = kIdle; // one state for both precisions
    double sharedOutput = 0.0;
    DecayEnvelopeLane<float> singleLane;
    DecayEnvelopeLane<double> doubleLane;
};

KORVAL_LANES_END
} // namespace korval
