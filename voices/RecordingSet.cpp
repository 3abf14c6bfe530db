// Loading and binding of the cymbal recordings.
#include "voices/RecordingSet.h"

#include "dsp/LaneSet.h"

namespace korval {
// Loads the crash, ride and hi-hat recordings into the set's own samples through the caller's
// lookup and binds each player to its sample.
KORVAL_LANES_BEGIN

bool loadRecording(SampleData& sample, RecordingLookup lookup, std::string_view name, float sourceRate)
{
    // A null lookup gives an empty view, so both cases share one load call whose result is passed
    // on.
    const RecordingView view = lookup != nullptr ? lookup(kRecordingType, name) : RecordingView{};
    return sample.load(view.data, view.size, sourceRate);
}

bool RecordingSet::loadAndBind(RecordingLookup lookup, SamplePlayer& crashPlayer, SamplePlayer& ridePlayer,
                               HihatPlayer& hatPlayer)
{
    // The || skips the bind when the load fails. A later failure undoes nothing: if the ride
    // fails, the crash stays bound.
    if (!loadRecording(crashSample, lookup, "crash", kRecordingSourceRate) || !crashPlayer.bind(&crashSample))
        return false;
    if (!loadRecording(rideSample, lookup, "ride", kRecordingSourceRate) || !ridePlayer.bind(&rideSample))
        return false;
    return loadRecording(hatSample, lookup, "hihats909", kRecordingSourceRate) &&
           hatPlayer.bind(&hatSample, kHihatSplit);
}

void RecordingSet::setSampleRate(float sampleRate)
{
    crashSample.setSampleRate(sampleRate);
    rideSample.setSampleRate(sampleRate);
    hatSample.setSampleRate(sampleRate);
}

KORVAL_LANES_END
} // namespace korval
