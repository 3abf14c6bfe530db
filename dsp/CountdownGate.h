// Holds a value for a whole number of samples, then drops it to 0.
#pragma once

#include "dsp/LaneSet.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace korval {
KORVAL_LANES_BEGIN

class CountdownGate {
public:
    // count = seconds * sampleRate, the product of the two single-precision arguments formed in double
    // precision and truncated toward zero: set(v, 0.01, 44100) gives 440, because single-precision 0.01
    // lies just below 0.01. A product below 1 gives count 0, and the value then holds until the next
    // set() or reset(). Products beyond +-(2^31 - 1) are held there and NaN counts as 0, so the conversion
    // and the first decrement are always defined.
    void set(float value, float seconds, float sampleRate)
    {
        const double samples = static_cast<double>(seconds) * static_cast<double>(sampleRate);
        if (!(samples == samples))
            count = 0;
        else if (samples >= 2147483647.0)
            count = INT32_MAX;
        else if (samples <= -2147483647.0)
            count = -INT32_MAX;
        else
            count = static_cast<std::int32_t>(samples);
        singleValue = value;
        doubleValue = static_cast<double>(value);
    }

    // Both values 0; the count is left as it is.
    void reset()
    {
        singleValue = 0.0f;
        doubleValue = 0.0;
    }

    [[gnu::always_inline]] void process() { step(); }
    [[gnu::always_inline]] void processDouble() { step(); }

    // Read the value before stepping. After set() with count n >= 1 the value holds for n - 1 steps and
    // reads 0 from the n-th step on.
    float value() const { return singleValue; }
    double valueDouble() const { return doubleValue; }
    // The value of precision T, for render code written once over the sample type.
    template <typename T> T value() const
    {
        if constexpr (std::is_same_v<T, float>)
            return singleValue;
        else
            return doubleValue;
    }
    std::int32_t remaining() const { return count; }

    // The values of precision T that count reads, each followed by a step, put at out[0],
    // out[stride], ...: exactly count value() reads and process() calls.
    template <typename T> void valuesRun(T* out, std::size_t stride, std::int32_t frames)
    {
        const T held = value<T>();
        if (count == 0) {
            for (std::int32_t i = 0; i < frames; ++i)
                out[static_cast<std::size_t>(i) * stride] = held;
            return;
        }
        // The value is read count times (once for a negative count) before a step drops it to 0.
        const std::int32_t reads = count > 0 ? count : 1;
        const std::int32_t holding = reads < frames ? reads : frames;
        for (std::int32_t i = 0; i < holding; ++i)
            out[static_cast<std::size_t>(i) * stride] = held;
        for (std::int32_t i = holding; i < frames; ++i)
            out[static_cast<std::size_t>(i) * stride] = T(0);
        if (frames >= reads) {
            count = 0;
            singleValue = 0.0f;
            doubleValue = 0.0;
        } else if (frames > 0) {
            count -= frames;
        }
    }

private:
    // Both precisions count down the one shared count, and both values drop together when it runs out,
    // so a host that switches between single and double rendering never finds the gate stuck open. A
    // count that has run out rests at 0: the values are already 0 and stay so until the next set(), and
    // a negative count cannot keep falling until it overflows.
    void step()
    {
        if (count == 0)
            return;
        --count;
        if (count <= 0) {
            count = 0;
            singleValue = 0.0f;
            doubleValue = 0.0;
        }
    }

    std::int32_t count = 0;
    float singleValue = 0.0f;
    double doubleValue = 0.0;
};

KORVAL_LANES_END
} // namespace korval
