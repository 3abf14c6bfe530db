// Crash and ride (notes 49, 51): parameters 39..46, triggers and frame renders.
#pragma once

#include "voices/KitModel.h"
#include "voices/SharedState.h"
#include "voices/StereoMix.h"

#include <cstdint>

namespace korval {

class Cymbals {
public:
    // Derived values of one of the group's parameters from its limited value u.
    void setParameter(const SharedState&, std::int32_t, float) {}

    // Start a crash or a ride; the velocity is already in its slot.
    template <KitModel Kit> void triggerCrash(const SharedState&) {}
    template <KitModel Kit> void triggerRide(const SharedState&) {}

    // Add this frame's crash or ride to mix (in the House kit, mix is the cymbal bus).
    template <KitModel Kit, typename T> void renderCrash(const SharedState&, T, StereoMix<T>&) {}
    template <KitModel Kit, typename T> void renderRide(const SharedState&, T, StereoMix<T>&) {}

    // Silences every envelope, gate and filter of the group in every kit.
    void reset() {}
};

} // namespace korval
