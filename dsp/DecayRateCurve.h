// The decay-rate curve that turns a normalised time 0..1 into a per-sample ramp step, and the small
// random jitter that envelope triggers apply to the rates it gives.
#pragma once

#include "dsp/LaneSet.h"

#include "dsp/Random.h"

#include <type_traits>

namespace korval {
KORVAL_LANES_BEGIN

// Per-sample step of a ramp from 1 to 0: (0.9985 * (1 - t)^8 + 0.0015) * scale. With scale = 100 / sample
// rate the ramp lasts 1 / (100 * curve) seconds at any rate: 10 ms at t = 0, about 1.85 s at t = 0.5 and
// 6.667 s at t = 1. The eighth power is three squarings, so no power function is needed. Any t gives a
// positive step for a positive scale, so every ramp ends.
template <typename T> inline T timeToRate(T t, T scale)
{
    static_assert(std::is_floating_point_v<T>);
    T inverse = T(1) - t;
    inverse = inverse * inverse;
    inverse = inverse * inverse;
    inverse = inverse * inverse;
    return (T(0.9985) * inverse + T(0.0015)) * scale;
}

// A rate times one fresh jitterFactor(k) draw (k is 0.001, 0.00025 or 0.000125). The factor is a double;
// the product is formed in double precision and rounded once into the rate's own precision, so a
// single-precision rate is its single-precision curve value times the double factor, rounded on storing.
template <typename T> inline T jitterRate(T rate, double k)
{
    static_assert(std::is_floating_point_v<T>);
    return static_cast<T>(static_cast<double>(rate) * jitterFactor(k));
}

KORVAL_LANES_END
} // namespace korval
