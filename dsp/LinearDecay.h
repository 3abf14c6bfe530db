// One-stage envelope whose value itself ramps linearly from 1 to 0 (not squared).
#pragma once

#include "dsp/LaneSet.h"

#include "dsp/DecayRateCurve.h"

#include <cstdint>
#include <type_traits>

namespace korval {
KORVAL_LANES_BEGIN

class LinearDecay {
public:
    static constexpr std::int32_t kRunning = 0;
    static constexpr std::int32_t kIdle = 2;

    // Starts at value 1. The rates get one jitter draw each, single precision first.
    void trigger(float time, float scaleF, double scaleD)
    {
        currentValue = 1.0;
        state = kRunning;
        singleRate = jitterRate(timeToRate(time, scaleF), kJitter);
        doubleRate = jitterRate(timeToRate(static_cast<double>(time), scaleD), kJitter);
    }

    void reset()
    {
        state = kIdle;
        currentValue = 0.0;
    }

    [[gnu::always_inline]] void process() { step<float>(); }
    [[gnu::always_inline]] void processDouble() { step<double>(); }

    // One step of the precision T; read value<T>() before stepping. The value is one double shared by both
    // precisions: the single step reads it back as single, subtracts the single rate in single precision
    // and stores the result.
    template <typename T> [[gnu::always_inline]] void step()
    {
        if (state != kRunning)
            return;
        const T next = static_cast<T>(currentValue) - rate<T>();
        if (next <= T(0)) {
            state = kIdle;
            currentValue = 0.0;
        } else {
            currentValue = static_cast<double>(next);
        }
    }

    // The shared value, rounded to single for the single path.
    float value() const { return static_cast<float>(currentValue); }
    double valueDouble() const { return currentValue; }
    // The value of precision T, for render code written once over the sample type.
    template <typename T> T value() const { return static_cast<T>(currentValue); }
    // 0 running, 2 idle.
    std::int32_t stage() const { return state; }

private:
    static constexpr double kJitter = 0.00025;

    template <typename T> T rate() const
    {
        if constexpr (std::is_same_v<T, float>)
            return singleRate;
        else
            return doubleRate;
    }

    std::int32_t state = kIdle; // one state for both precisions
    double currentValue = 0.0;
    float singleRate = 0.0f;
    double doubleRate = 0.0;
};

KORVAL_LANES_END
} // namespace korval
