// The running left and right sums of one frame, which every instrument group adds its panned sample to.
#pragma once

namespace korval {

template <typename T> struct StereoMix {
    T left = T(0);
    T right = T(0);
};

} // namespace korval
