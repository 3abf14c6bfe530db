// The one float-to-index rule of every table lookup, oscillator phase and sample position.
#pragma once

#include "dsp/LaneSet.h"

#include <cstdint>

namespace korval {
KORVAL_LANES_BEGIN

// The integer nearest to x - 0.5, ties going to the even integer: floor(x), except at an exact odd
// integer, where it is x - 1 (the caller then interpolates with fraction 1 to the same value).
// Formed from the conversion that truncates toward zero, which no rounding mode affects, so that a
// host's floating-point environment cannot change it, and which costs no library call. NaN gives 0 and
// values beyond +-2^30 are held there, so the result is always defined; callers that index arrays still
// clamp it into their own range.
template <typename T> [[gnu::always_inline]] inline std::int32_t indexOf(T x)
{
    constexpr T kLimit = T(1073741824.0);
    if (!(x == x))
        return 0;
    if (x >= kLimit)
        return 1073741824;
    if (x <= -kLimit)
        return -1073741824;
    // Inside +-2^30 the truncation is exact, and so is the way back: a float of magnitude 2^23 or more
    // (a double of 2^52 or more) is already an integer, so truncated equals x there.
    auto index = static_cast<std::int32_t>(x);
    const auto truncated = static_cast<T>(index);
    if (truncated > x)
        --index; // a negative x with a fraction lies below its truncation
    else if (truncated == x && (index & 1) != 0)
        --index;
    return index;
}

// indexOf for an x the caller has already placed inside 0 .. 2^30 (so not NaN): the same integer,
// without the checks such an x cannot need. Truncation cannot lie above a non-negative x.
template <typename T> [[gnu::always_inline]] inline std::int32_t indexOfNonNegative(T x)
{
    auto index = static_cast<std::int32_t>(x);
    if (static_cast<T>(index) == x && (index & 1) != 0)
        --index;
    return index;
}

KORVAL_LANES_END
} // namespace korval
