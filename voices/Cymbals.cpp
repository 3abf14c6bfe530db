// Derived parameter values of the crash and the ride.
#include "voices/Cymbals.h"

#include "dsp/LaneSet.h"

namespace korval {
// Converts a changed crash or ride parameter into gains, rate factors and frequencies.
// setParameter picks the cymbal by index and runs its derivation once per precision, so both lanes
// follow the same u. A parameter overwrites only the values derived from it.
KORVAL_LANES_BEGIN

template <typename T>
void Cymbals::deriveCrash(CrashLane<T>& lane, const SharedState& shared, std::int32_t index, T u)
{
    switch (index) {
    case kCrashLevelIndex:
        lane.levelGain = u * u;
        break;
    case kCrashPanIndex:
        lane.gainLeft = T(1) - u * u;
        lane.gainRight = T(2) * u - u * u;
        break;
    case kCrashTuneIndex: {
        // The rate spans one octave and the two frequencies span two, centred on u = 0.5: u = 1
        // gives about 1.414, 10000 Hz and 20000 Hz.
        lane.rateFactor = shared.expTable.lookup(u - T(0.5));
        const T octaves = shared.expTable.lookup(T(2) * u - T(1));
        lane.midFrequency = T(5000) * octaves;
        lane.highFrequency = T(10000) * octaves;
        break;
    }
    default:
        break;
    }
}

template <typename T>
void Cymbals::deriveRide(RideLane<T>& lane, const SharedState& shared, std::int32_t index, T u)
{
    switch (index) {
    case kRideLevelIndex:
        lane.levelGain = u * u;
        break;
    case kRidePanIndex:
        lane.gainLeft = T(1) - u * u;
        lane.gainRight = T(2) * u - u * u;
        break;
    case kRideTuneIndex: {
        const T factor = shared.expTable.lookup(u - T(0.5));
        lane.rateFactor = factor;
        lane.topFrequency = T(12000) * factor;
        lane.sweepFrequency = T(10000) * factor;
        lane.elektroLowFrequency = T(5000) * shared.expTable.lookup(T(2) * u - T(1));
        // Doubles the Elektro exponent: 1250 Hz at u = 0 and 20000 Hz at u = 1, against 2500 and
        // 10000, both meeting at 5000.
        lane.classicLowFrequency = T(5000) * shared.expTable.lookup(T(4) * u - T(2));
        break;
    }
    default:
        break;
    }
}

void Cymbals::setParameter(const SharedState& shared, std::int32_t index, float u)
{
    const auto wide = static_cast<double>(u);
    // Relies on the crash indices lying below kRideLevelIndex; an index without a case changes
    // nothing.
    if (index < kRideLevelIndex) {
        deriveCrash(crashSingleLane, shared, index, u);
        deriveCrash(crashDoubleLane, shared, index, wide);
    } else {
        deriveRide(rideSingleLane, shared, index, u);
        deriveRide(rideDoubleLane, shared, index, wide);
    }
}

KORVAL_LANES_END
} // namespace korval
