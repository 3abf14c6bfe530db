// The flush rule of every recursive filter's stored feedback value.
#pragma once

namespace korval {

// Below this magnitude a filter stores 0 as its previous output, so that a decaying recursion can
// reach exact zeros instead of running on through ever smaller (and slower, denormal) values.
template <typename T> constexpr T kFlushThreshold = T(1e-16);

// The value to store as the previous output: y, or 0 when -1e-16 < y < 1e-16 (strict, in the precision
// of y). The filter's output field keeps the unflushed y.
template <typename T> T flushedFeedback(T y)
{
    return (y > -kFlushThreshold<T> && y < kFlushThreshold<T>) ? T(0) : y;
}

} // namespace korval
