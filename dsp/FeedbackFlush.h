// The flush rule of every recursive filter's stored feedback value, and its guard against a runaway.
#pragma once

#include "dsp/LaneSet.h"

#include <cmath>

namespace korval {
KORVAL_LANES_BEGIN

// Below this magnitude a filter stores 0 as its previous output, so that a decaying recursion can
// reach exact zeros instead of running on through ever smaller (and slower, denormal) values.
template <typename T> constexpr T kFlushThreshold = T(1e-16);

// Above this magnitude a filter stores 0 as its previous output too, as a reset would clear it, and so
// does a value that is not finite. With parameters held (each at 0, at 1 or at its default, at any
// velocity and any rate from 8 to 192 kHz) no filter stores more than 19 while its hits come at least
// 0.3 s apart, and no more than 700 while they come 25 to 300 frames apart and keep restarting its
// sweep as it rings, save the Elektro bass drum held at half a rate below 44.1 kHz, which grows there
// without limit. A recursion pumped up past the bound, by coefficients that jump while it rings, is
// emptied instead of growing on to infinity and NaN.
template <typename T> constexpr T kFeedbackBound = T(1000);

// The value to store as the previous output: y, or 0 when -1e-16 < y < 1e-16 (strict, in the precision
// of y), when |y| > kFeedbackBound or when y is NaN. The filter's output field keeps y as it is. Both
// tests are on the magnitude, a mask on the sign and two comparisons; a NaN fails the second. A
// first-order recursion stores this alone; a second-order one moves its two stored outputs on with
// storeFeedback.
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

// The two stored outputs of a second-order recursion moved on by its new output y: older takes newer
// and newer takes flushedFeedback(y), except that when y runs away (beyond kFeedbackBound in magnitude,
// or NaN) both are cleared, as a reset clears them. Clearing the newer one alone would leave the older
// one, up to the bound, in the recursion: a resonant filter then rings on near the bound, clearing
// again and again, instead of falling silent.
template <typename T> [[gnu::always_inline]] inline void storeFeedback(T y, T& newer, T& older)
{
    const T magnitude = std::fabs(y);
    if (__builtin_expect(!(magnitude >= kFlushThreshold<T> && magnitude <= kFeedbackBound<T>), 0)) {
        asm volatile("");
        older = magnitude < kFlushThreshold<T> ? newer : T(0);
        newer = T(0);
        return;
    }
    older = newer;
    newer = y;
}

KORVAL_LANES_END
} // namespace korval
