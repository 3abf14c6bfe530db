// Snare drum group (notes 38, 40): parameters 7..11, its trigger and frame render in each kit.
#pragma once

#include "voices/KitModel.h"
#include "voices/SharedState.h"
#include "voices/StereoMix.h"

#include <cstdint>

namespace korval {

class SnareDrum {
public:
    // Derived values of one of the group's parameters from its limited value u.
    void setParameter(const SharedState&, std::int32_t, float) {}

    // Starts a hit; the velocity is already in the snare slot.
    template <KitModel Kit> void triggerSnare(const SharedState&, std::int32_t) {}

    // Adds this frame's snare to mix; w is the frame's noise value.
    template <KitModel Kit, typename T> void renderSnare(const SharedState&, T, StereoMix<T>&) {}

    // Silences every envelope, gate and filter of the group in every kit.
    void reset() {}
};

} // namespace korval
