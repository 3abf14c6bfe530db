// The running left and right sums of one frame, which every instrument group adds its panned sample to.
#pragma once

#include "dsp/LaneSet.h"

namespace korval {
KORVAL_LANES_BEGIN

template <typename T> struct StereoMix {
    T left = T(0);
    T right = T(0);
};

KORVAL_LANES_END
} // namespace korval
