// Snare drum: derived parameter values and reset.
#include "voices/SnareDrum.h"

#include "dsp/LaneSet.h"

namespace korval {
// Converts one snare parameter at a time into derived values held in float and double. The levels
// of all three kits are computed together, so the result does not depend on the current kit.
KORVAL_LANES_BEGIN

template <typename T>
void SnareDrum::derive(SnareDrumLane<T>& lane, const SharedState& shared, std::int32_t index, T u)
{
    switch (index) {
    case kSnareLevelIndex: {
        const T squared = u * u;
        // u = 0.5 squares to 0.25, giving 0.3, 0.225 and 0.1875.
        lane.levelHouse = T(1.2) * squared;
        lane.levelElektro = T(0.9) * squared;
        lane.levelClassic = T(0.75) * squared;
        break;
    }
    case kSnarePanIndex:
        lane.gainLeft = T(1) - u * u;
        // Mirror of the left gain: replacing u by 1 - u swaps the two.
        lane.gainRight = T(1) - (T(1) - u) * (T(1) - u);
        break;
    case kSnareTuneIndex: {
        // u = 1 gives a factor of about 1.414, so 185 Hz becomes about 262 Hz.
        const T factor = shared.expTable.lookup(u - T(0.5));
        lane.toneFrequency = factor * kToneFrequency<T>;
        lane.houseToneFrequency = factor * T(185);
        lane.houseNoiseFrequency = factor * T(4000);
        break;
    }
    case kSnareSnapIndex:
        lane.snap = u;
        break;
    default:
        break;
    }
}

void SnareDrum::setParameter(const SharedState& shared, std::int32_t index, float u)
{
    derive(singleLane, shared, index, u);
    derive(doubleLane, shared, index, static_cast<double>(u));
}

// Leaves both lanes alone, so level, pan, tuning and snap survive a reset.
void SnareDrum::reset()
{
    snareEnvelope.reset();
    snareToneDecay.reset();
    snareNoiseEnvelope.reset();
    snareNoiseLowPass.reset();
    snareNoiseHighPass.reset();
    snareToneFilter.reset();
}

KORVAL_LANES_END
} // namespace korval
