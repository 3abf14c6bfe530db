// The three cymbal recordings the House kit plays (crash, ride, hi-hats), loaded from the module, bound
// to their players and kept at the host's sample rate.
#pragma once

#include "dsp/LaneSet.h"

#include "dsp/HihatPlayer.h"
#include "dsp/SampleData.h"
#include "dsp/SamplePlayer.h"
#include "resources/Recordings.h"

#include <string_view>

namespace korval {
KORVAL_LANES_BEGIN

// The rate the recordings were made at, in Hz; it is not stored in the data.
constexpr float kRecordingSourceRate = 32000.0f;
// The first sample of the open hit in the hi-hat recording.
constexpr float kHihatSplit = 6633.0f;

// Looks name up as a recording of type "AUDIO" and loads it into sample; false when it is missing.
bool loadRecording(SampleData& sample, RecordingLookup lookup, std::string_view name, float sourceRate);

class RecordingSet {
public:
    RecordingSet() = default;
    // Players keep pointers into this object, so it stays where it was built.
    RecordingSet(const RecordingSet&) = delete;
    RecordingSet& operator=(const RecordingSet&) = delete;

    // In this order: loads "crash" and binds crashPlayer to it, loads "ride" and binds ridePlayer, loads
    // "hihats909" and binds hatPlayer with the split 6633. Returns false at the first load or bind that
    // fails; the steps after it are not done, so their players stay unbound (silent). Set-up only.
    bool loadAndBind(RecordingLookup lookup, SamplePlayer& crashPlayer, SamplePlayer& ridePlayer,
                     HihatPlayer& hatPlayer);

    // The playback step of each recording for the host rate in Hz.
    void setSampleRate(float sampleRate);

    const SampleData& crash() const { return crashSample; }
    const SampleData& ride() const { return rideSample; }
    const SampleData& hats() const { return hatSample; }

private:
    SampleData crashSample;
    SampleData rideSample;
    SampleData hatSample;
};

KORVAL_LANES_END
} // namespace korval
