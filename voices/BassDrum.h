// Bass drum group (notes 35, 36): parameters 0..6, its trigger and frame render in each kit.
#pragma once

#include "voices/KitModel.h"
#include "voices/SharedState.h"
#include "voices/StereoMix.h"
#include "voices/VelocityTable.h"

#include <cstdint>

namespace korval {

class BassDrum {
public:
    // Engine initialisation: the House kit's next hit plays voice 1.
    void initialise() { bassVoiceIndex = 0; }

    // Derived values of one of parameters 0..6 from its limited value u.
    void setParameter(const SharedState&, std::int32_t, float) {}

    // The velocity slot of the next hit. In the House kit two voices alternate: the other voice is
    // taken and its slot returned; the other kits always use slot 0.
    template <KitModel Kit> std::int32_t selectVoice()
    {
        if constexpr (Kit == KitModel::House) {
            bassVoiceIndex = bassVoiceIndex == 0 ? 1 : 0;
            return bassVoiceIndex == 0 ? kBassDrumSlot : kBassDrumSecondVoiceSlot;
        } else {
            return kBassDrumSlot;
        }
    }

    // Starts a hit; the velocity is already in the slot selectVoice returned.
    template <KitModel Kit> void triggerBassDrum(const SharedState&, std::int32_t) {}

    // Adds this frame's bass drum to mix; w is the frame's noise value.
    template <KitModel Kit, typename T> void renderBassDrum(const SharedState&, T, StereoMix<T>&) {}

    // Silences every envelope and filter; oscillator phases and the voice index stay.
    void reset() {}

    std::int32_t voiceIndex() const { return bassVoiceIndex; }

private:
    std::int32_t bassVoiceIndex = 0; // the House voice most recently triggered
};

} // namespace korval
