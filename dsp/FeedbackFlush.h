// The flush rule of every recursive filter's stored feedback value, and its guard against a runaway.
#pragma once

#include <cmath>

namespace korval {

// Below this magnitude a filter stores 0 as its previous output, so that a decaying recursion can
// reach exact zeros instead of running on through ever smaller (and slower, denormal) values.
template <typename T> constexpr T kFlushThreshold = T(1e-16);

// Above this magnitude a filter stores 0 as its previous output too, as a reset would clear it, and so
// does a value that is not finite. No filter of any kit at any rate reaches a stored output near it
// with its parameters held (the largest found is below 400, and below 5 outside a filter whose
// coefficients are swept by its own note); a recursion whose coefficients jump while it rings can pump
// itself up past it, and is then emptied instead of growing on to infinity and NaN.
template <typename T> constexpr T kFeedbackBound = T(1000);

// The value to store as the previous output: y, or 0 when -1e-16 < y < 1e-16 (strict, in the precision
// of y), when |y| > kFeedbackBound or when y is NaN. The filter's output field keeps y as it is. Both
// tests are on the magnitude, a mask on the sign and two comparisons; a NaN fails the second.
template <typename T> [[gnu::always_inline]] inline T flushedFeedback(T y)
{
    // A branch that is almost never taken rather than a select, so a recursion can go on from y
    // without waiting for the comparisons.
    const T magnitude = std::fabs(y);
    if (__builtin_expect(!(magnitude >= kFlushThreshold<T> && magnitude <= kFeedbackBound<T>), 0)) {
        // Kept a branch: the empty statement cannot be turned into a select.
        asm volatile("");
        return T(0);
    }
    return y;
}

} // namespace korval
