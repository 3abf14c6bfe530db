// Bass drum: derived parameter values, oscillator bindings and reset.
#include "voices/BassDrum.h"

#include "dsp/LaneSet.h"

namespace korval {
// Maps limited parameter values to the gains, sweeps and frequencies that the header's renders
// read, keeping one lane per precision in step, and returns the sound state to silence.
KORVAL_LANES_BEGIN

void BassDrum::bindOscillators(const WaveTable& shapedSine)
{
    for (WavetableOscillator& oscillator : bassVoiceOscillator)
        oscillator.bind(shapedSine);
}

template <typename T>
void BassDrum::derive(BassDrumLane<T>& lane, const SharedState& shared, std::int32_t index, T u)
{
    switch (index) {
    case kBassLevelIndex:
        lane.level = u;
        lane.levelSquared = u * u;
        break;
    case kBassPanIndex:
        // Centre, u = 0.5, gives 0.75 on both sides; u = 0 gives left 1 and right 0.
        lane.gainLeft = T(1) - u * u;
        lane.gainRight = T(1) - (T(1) - u) * (T(1) - u);
        break;
    case kBassTuneIndex:
        // At u = 0.5 the sweeps start 2 and 6 octaves up, 4 and 64 times the base frequency.
        lane.sweep = T(4) * u;
        lane.sweepElektro = T(4) * u + T(4);
        break;
    case kBassPitchIndex:
        lane.baseFrequency = shared.expTable.lookup(u - T(0.5)) * kBaseFrequency<T>;
        break;
    case kBassReleaseIndex:
        lane.resonance = u + T(0.5);
        break;
    case kBassAttackIndex:
        lane.clickLevel = u * T(0.125);
        break;
    // Decay lands here, since triggerBassDrum reads its raw value.
    default:
        break;
    }
}

void BassDrum::setParameter(const SharedState& shared, std::int32_t index, float u)
{
    derive(singleLane, shared, index, u);
    // Derived afresh from u, so single-precision rounding in the other lane does not carry over.
    derive(doubleLane, shared, index, static_cast<double>(u));
}

void BassDrum::reset()
{
    for (PitchDecayEnvelope& envelope : bassVoiceEnvelope)
        envelope.reset();
    bassClickEnvelope.reset();
    // An Elektro run is skipped only with sweep idle, pulse spent at zero and filter at rest, so
    // all three are reset together.
    bassSweepEnvelope.reset();
    bassFilter.reset();
    bassPulse.reset();
}

KORVAL_LANES_END
} // namespace korval
