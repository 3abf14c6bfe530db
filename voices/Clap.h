// Clap group (note 39): parameters 26..33, its trigger and frame render in each kit.
#pragma once

#include "voices/KitModel.h"
#include "voices/SharedState.h"
#include "voices/StereoMix.h"

#include <cstdint>

namespace korval {

class Clap {
public:
    // Derived values of one of the group's parameters from its limited value u.
    void setParameter(const SharedState&, std::int32_t, float) {}

    // Starts a clap; the velocity is already in the clap slot.
    template <KitModel Kit> void triggerClap(const SharedState&) {}

    // Adds this frame's clap to mix; w is the frame's noise value.
    template <KitModel Kit, typename T> void renderClap(const SharedState&, T, StereoMix<T>&) {}

    // Silences every envelope, gate and filter of the group in every kit.
    void reset() {}
};

} // namespace korval
