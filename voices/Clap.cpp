// Clap group: derived parameter values and reset.
#include "voices/Clap.h"

#include "dsp/LaneSet.h"

namespace korval {
// Turns a changed parameter into the gains, frequencies and times that the clap's trigger and
// render read. setParameter passes each index to derive once per precision, then to its own switch
// for the three trigger times; no index has a case in both. reset clears envelopes and filters
// only, so derived values survive it.
KORVAL_LANES_BEGIN

template <typename T> void Clap::derive(ClapLane<T>& lane, const SharedState& shared, std::int32_t index, T u)
{
    switch (index) {
    case kClapLevelIndex:
        lane.levelGain = T(1.5) * (u * u);
        break;
    case kClapPanIndex:
        // At u = 0.5 both gains are 0.75; at either end one is 1 and the other 0.
        lane.gainLeft = T(1) - u * u;
        lane.gainRight = T(2) * u - u * u;
        break;
    case kClapTune1Index: {
        // Two octaves up from 625 Hz (Classic: from 312.5 Hz) over the parameter's range.
        const T factor = shared.expTable.lookup(T(2) * u);
        lane.bodyFrequency = T(625) * factor;
        lane.classicBodyFrequency = T(312.5) * factor;
        lane.classicBodyResonance = T(0.5) * (T(1) - u);
        break;
    }
    case kClapTune2Index:
        lane.tailFrequency = T(625) * shared.expTable.lookup(T(2) * u);
        break;
    case kClapReverbIndex: {
        // At u = 0, half is 0.5 and r is 0.25, so the tail keeps a quarter of its full level.
        const T half = (u + T(1)) / T(2);
        const T r = half * half;
        lane.reverbGain = T(0.12) * r;
        lane.classicReverbGain = T(0.5) * r;
        break;
    }
    default:
        break;
    }
}

void Clap::setParameter(const SharedState& shared, std::int32_t index, float u)
{
    derive(singleLane, shared, index, u);
    derive(doubleLane, shared, index, static_cast<double>(u));
    switch (index) {
    case kClapDecay1Index:
        times.burstTime = 0.25f * u + 0.375f;
        break;
    case kClapDecay2Index:
        times.finalDecayTime = 0.3f * (2.0f * u - u * u);
        break;
    case kClapDecay3Index:
        times.tailTime = 0.4235f * (2.0f * u - u * u);
        break;
    default:
        break;
    }
}

void Clap::reset()
{
    clapThreeBurst.reset();
    clapFourBurst.reset();
    clapBodyFilter.reset();
    clapTailFilter.reset();
}

KORVAL_LANES_END
} // namespace korval
