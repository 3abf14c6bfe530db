// Picks the lane of one precision from a block's single- and double-precision lanes, so that a step
// written once as a template over the sample type reaches the fields of its own precision.
#pragma once

#include "dsp/LaneSet.h"

#include <type_traits>

namespace korval {
KORVAL_LANES_BEGIN

template <typename T, typename SingleLane, typename DoubleLane>
constexpr auto& laneFor(SingleLane& singleLane, DoubleLane& doubleLane)
{
    static_assert(std::is_same_v<T, float> || std::is_same_v<T, double>, "lanes are float or double");
    if constexpr (std::is_same_v<T, float>)
        return singleLane;
    else
        return doubleLane;
}

KORVAL_LANES_END
} // namespace korval
