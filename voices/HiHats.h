// Closed and open hi-hats (notes 42, 44, 46): parameters 34..38, triggers and frame render.
#pragma once

#include "voices/KitModel.h"
#include "voices/SharedState.h"
#include "voices/StereoMix.h"

#include <cstdint>

namespace korval {

class HiHats {
public:
    // Derived values of one of the group's parameters from its limited value u.
    void setParameter(const SharedState&, std::int32_t, float) {}

    // Start a closed or an open hat; the velocity is already in the hi-hat slot.
    template <KitModel Kit> void triggerClosedHat(const SharedState&) {}
    template <KitModel Kit> void triggerOpenHat(const SharedState&) {}

    // Adds this frame's hats to mix (in the House kit, mix is the cymbal bus); w is the frame's noise value.
    template <KitModel Kit, typename T> void renderHats(const SharedState&, T, StereoMix<T>&) {}

    // Silences every envelope, gate and filter of the group in every kit.
    void reset() {}
};

} // namespace korval
