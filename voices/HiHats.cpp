// Derived parameter values of the hi-hats.
#include "voices/HiHats.h"

#include "dsp/LaneSet.h"

namespace korval {
// Turns a hi-hat parameter into the gains and factors that renderHatsRun reads, once per
// precision, so rendering never repeats this arithmetic.
KORVAL_LANES_BEGIN

template <typename T>
void HiHats::derive(HiHatsLane<T>& lane, const SharedState& shared, std::int32_t index, T u)
{
    switch (index) {
    case kHatLevelIndex:
        lane.levelGain = u * u;
        lane.classicLevelGain = T(0.5) * (u * u);
        break;
    case kHatPanIndex:
        // At u = 0.5 both sides get 0.75; at 0 the right gain is 0, at 1 the left.
        lane.gainLeft = T(1) - u * u;
        lane.gainRight = T(2) * u - u * u;
        break;
    case kHatTuneIndex: {
        // u = 0.5 looks up 2^0 = 1: band centre 11025 Hz.
        const T factor = shared.expTable.lookup(u - T(0.5));
        lane.rateFactor = factor;
        lane.filterFrequency = T(11025) * factor;
        break;
    }
    default:
        break;
    }
}

void HiHats::setParameter(const SharedState& shared, std::int32_t index, float u)
{
    derive(singleLane, shared, index, u);
    derive(doubleLane, shared, index, static_cast<double>(u));
}

KORVAL_LANES_END
} // namespace korval
