// The flush rule of every recursive filter's stored feedback value.
#pragma once

#include <cmath>

namespace korval {

// Below this magnitude a filter stores 0 as its previous output, so that a decaying recursion can
// reach exact zeros instead of running on through ever smaller (and slower, denormal) values.
template <typename T> constexpr T kFlushThreshold = T(1e-16);

// The value to store as the previous output: y, or 0 when -1e-16 < y < 1e-16 (strict, in the precision
// of y). The filter's output field keeps the unflushed y. Written with the magnitude, which compiles to
// a mask on the sign and one comparison without a branch; a NaN keeps its value, as it fails the
// comparison.
template <typename T> [[gnu::always_inline]] inline T flushedFeedback(T y)
{
    // A branch that is almost never taken rather than a select, so a recursion can go on from y
    // without waiting for the comparison.
    if (__builtin_expect(std::fabs(y) < kFlushThreshold<T>, 0)) {
        // Kept a branch: the empty statement cannot be turned into a select.
        asm volatile("");
        return T(0);
    }
    return y;
}

} // namespace korval
