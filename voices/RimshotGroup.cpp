// Note 37 group: derived parameter values, sample-rate set-up and reset.
#include "voices/RimshotGroup.h"

#include "dsp/LaneSet.h"

namespace korval {
// Keeps the note-37 values that change only with a parameter or the sample rate, so that the
// render methods just read them.
KORVAL_LANES_BEGIN

template <typename T> void RimshotGroup::derive(RimshotGroupLane<T>& lane, std::int32_t index, T u)
{
    switch (index) {
    case kRimLevelIndex: {
        const T squared = u * u;
        lane.rimLevel = u;
        lane.rimLevelSquared = squared;
        lane.rimLevelScratch = T(2) * squared;
        break;
    }
    case kRimPanIndex:
        lane.rimGainLeft = T(1) - u * u;
        // u = 0.25 gives 0.9375 left and 0.4375 right.
        lane.rimGainRight = T(1) - (T(1) - u) * (T(1) - u);
        break;
    default:
        break;
    }
}

void RimshotGroup::setParameter(const SharedState&, std::int32_t index, float u)
{
    derive(singleLane, index, u);
    derive(doubleLane, index, static_cast<double>(u));
}

void RimshotGroup::setSampleRate(const SharedState& shared)
{
    // Done here because cutoff and rate stay fixed between rate changes; renderRimshot only runs
    // this filter.
    rimshotLowPass.setup(kRimshotLowPassFrequency, shared.sampleRate);
}

void RimshotGroup::reset()
{
    rimshotEnvelope[0].reset();
    rimshotEnvelope[1].reset();
    cowbellEnvelope.reset();
    cowbellDecay.reset();
    scratchEnvelope.reset();
    // The House and Classic triggers leave filter history alone, so without these resets old
    // ringing would carry into the next hit.
    rimshotHighPass.reset();
    cowbellFilter.reset();
    scratchFilter.reset();
    rimshotLowPass.reset();
}

KORVAL_LANES_END
} // namespace korval
