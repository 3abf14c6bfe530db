// Note 37: House rimshot, Elektro cowbell, Classic scratch. Parameters 24, 25, trigger and frame render.
#pragma once

#include "voices/KitModel.h"
#include "voices/SharedState.h"
#include "voices/StereoMix.h"

#include <cstdint>

namespace korval {

class RimshotGroup {
public:
    // Derived values of parameter 24 or 25 from its limited value u.
    void setParameter(const SharedState&, std::int32_t, float) {}

    // Rate-dependent set-up after a sample-rate change.
    void setSampleRate(const SharedState&) {}

    // Starts the kit's note-37 instrument; the velocity is already in the rim slot.
    template <KitModel Kit> void triggerRim(const SharedState&, std::int32_t) {}

    // Adds this frame's note-37 instrument to mix; w is the frame's noise value.
    template <KitModel Kit, typename T> void renderRim(const SharedState&, T, StereoMix<T>&) {}

    // Silences every envelope and filter of the group in every kit.
    void reset() {}
};

} // namespace korval
