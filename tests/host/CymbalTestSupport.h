// Names and measures shared by the hi-hat and cymbal tests that play through the module; the
// scenarios, fresh-thread renderings and extents come from the drum tests' helpers.
#pragma once

#include "tests/host/DrumTestSupport.h"
#include "tests/host/TestHost.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace korval::testing::cymbaltest {

inline constexpr std::int32_t kHouse = 0;
inline constexpr std::int32_t kElektro = 1;
inline constexpr std::int32_t kClassic = 2;
inline constexpr std::int32_t kEveryProgram[] = {kHouse, kElektro, kClassic};

inline constexpr std::int32_t kClosedHat = 42;
inline constexpr std::int32_t kOtherClosedHat = 44;
inline constexpr std::int32_t kOpenHat = 46;
inline constexpr std::int32_t kCrash = 49;
inline constexpr std::int32_t kRide = 51;

// Frames from the first to the last sounding frame, both included; 0 for silence.
inline std::ptrdiff_t framesOf(const SoundExtent& extent)
{
    return extent.sounded() ? extent.last - extent.first + 1 : 0;
}

// The first frame where two renderings differ in either channel; -1 when they are identical.
template <typename T> std::ptrdiff_t firstDifference(const Rendering<T>& a, const Rendering<T>& b)
{
    for (std::size_t i = 0; i < a.frames() && i < b.frames(); ++i)
        if (a.left[i] != b.left[i] || a.right[i] != b.right[i])
            return static_cast<std::ptrdiff_t>(i);
    return a.frames() == b.frames() ? -1 : static_cast<std::ptrdiff_t>(std::min(a.frames(), b.frames()));
}

} // namespace korval::testing::cymbaltest
