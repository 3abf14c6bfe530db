// Low, mid and high toms (notes 41/43, 45/47, 48/50): parameters 12..23, triggers and frame render.
#pragma once

#include "voices/KitModel.h"
#include "voices/SharedState.h"
#include "voices/StereoMix.h"

#include <cstdint>

namespace korval {

class Toms {
public:
    // Derived values of one of the group's parameters from its limited value u.
    void setParameter(const SharedState&, std::int32_t, float) {}

    // Starts tom t (0 low, 1 mid, 2 high); the velocity is already in the tom's slot.
    template <KitModel Kit> void triggerTom(const SharedState&, std::int32_t, std::int32_t) {}

    // Adds this frame's low, mid and high tom to mix, in that order; w is the frame's noise value.
    template <KitModel Kit, typename T> void renderToms(const SharedState&, T, StereoMix<T>&) {}

    // Silences every envelope, gate and filter of the group in every kit.
    void reset() {}
};

} // namespace korval
