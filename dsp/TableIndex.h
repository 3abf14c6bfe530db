// The one float-to-index rule of every table lookup, oscillator phase and sample position.
#pragma once

#include <cmath>
#include <cstdint>

namespace korval {

// The integer nearest to x - 0.5, ties going to the even integer: floor(x), except at an exact odd
// integer, where it is x - 1 (the caller then interpolates with fraction 1 to the same value).
// Written with floor rather than a rounding-mode dependent function so that a host's floating-point
// environment cannot change it. NaN gives 0 and values beyond +-2^30 are held there, so the result is
// always defined; callers that index arrays still clamp it into their own range.
template <typename T> inline std::int32_t indexOf(T x)
{
    constexpr T kLimit = T(1073741824.0);
    if (!(x == x))
        return 0;
    if (x >= kLimit)
        return 1073741824;
    if (x <= -kLimit)
        return -1073741824;
    const T floored = std::floor(x);
    auto index = static_cast<std::int32_t>(floored);
    if (floored == x && (index & 1) != 0)
        --index;
    return index;
}

} // namespace korval
