// Toms: derived parameter values, oscillator bindings, the overtone ratio and reset.
#include "voices/Toms.h"

#include "dsp/LaneSet.h"

namespace korval {
// Turns each limited parameter value into the levels, gains and frequencies the render reads, once
// per precision. Binding and the overtone ratio belong to initialisation: until setOvertoneRatio
// runs the ratio is 0, which holds the House overtones at 0 Hz.
KORVAL_LANES_BEGIN

void Toms::bindOscillators(const WaveTable& sine)
{
    for (std::size_t t = 0; t < tomOscillator.size(); ++t) {
        tomOscillator[t].bind(sine);
        tomOvertoneOscillator[t].bind(sine);
    }
}

void Toms::setOvertoneRatio(const ExpTable& expTable)
{
    singleLane.overtoneRatio = expTable.lookup(0.66666664f);
    doubleLane.overtoneRatio = expTable.lookup(0.66666664);
}

template <typename T> void Toms::derive(TomsLane<T>& lane, const SharedState& shared, std::int32_t index, T u)
{
    const std::int32_t offset = index - kFirstTomIndex;
    if (offset < 0 || offset >= kTomCount * kTomParameterStride)
        return;
    // Index 18 gives offset 6, hence tom 1 and case 2: the mid tom's Tune.
    const auto t = static_cast<std::size_t>(offset / kTomParameterStride);
    switch (offset % kTomParameterStride) {
    case 0: {
        const T squared = u * u;
        lane.level[t] = squared;
        lane.levelHouse[t] = T(0.2875) * squared;
        break;
    }
    case 1:
        // Centre, u = 0.5, gives 0.75 on both sides; u = 1 gives left 0 and right 1.
        lane.gainLeft[t] = T(1) - u * u;
        lane.gainRight[t] = T(1) - (T(1) - u) * (T(1) - u);
        break;
    case 2:
        // At u = 1 the low tom reaches 250 * 2^0.5, about 353.6 Hz, its House form 125 * 2^0.25,
        // about 148.7 Hz.
        lane.frequency[t] = shared.expTable.lookup(u - T(0.5)) * static_cast<T>(kBaseFrequency[t]);
        lane.houseFrequency[t] =
            shared.expTable.lookup((u - T(0.5)) * T(0.5)) * static_cast<T>(kHouseBaseFrequency[t]);
        break;
    default:
        lane.decayGain[t] = (T(1) - u) * T(0.125) + T(0.25);
        break;
    }
}

void Toms::setParameter(const SharedState& shared, std::int32_t index, float u)
{
    derive(singleLane, shared, index, u);
    derive(doubleLane, shared, index, static_cast<double>(u));
}

void Toms::reset()
{
    // Derived values survive, so parameters need not be set again; House and Classic triggers
    // restart the oscillators themselves.
    for (std::size_t t = 0; t < static_cast<std::size_t>(kTomCount); ++t) {
        tomEnvelope[t].reset();
        tomDecayEnvelope[t].reset();
        tomBendEnvelope[t].reset();
        tomFilter[t].reset();
        tomPulse[t].reset();
    }
}

KORVAL_LANES_END
} // namespace korval
