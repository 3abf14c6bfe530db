// One recording as the sample players see it: its bytes (used in place), length, source rate and the
// playback step for the current host sample rate.
#pragma once

#include "dsp/LaneSet.h"

#include "dsp/TwinLanes.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace korval {
KORVAL_LANES_BEGIN

// The byte value that means zero in an unsigned 8-bit recording.
constexpr std::int32_t kSampleZero = 128;

template <typename T> struct SampleDataLane {
    T step = T(0);        // source samples per output sample: source rate / host rate
    T inverseSize = T(0); // 1 / number of samples
};

class SampleData {
public:
    // Takes a recording of unsigned 8-bit samples (128 = zero) in place: nothing is copied and the bytes
    // must stay valid as long as a player reads them. rate is the rate the recording was made at, in Hz.
    // Returns true when there are bytes; a null pointer (or a count beyond 32 bits) leaves the data null
    // and the size 0 and returns false.
    bool load(const std::uint8_t* bytes, std::size_t byteCount, float rate)
    {
        sourceRate_ = rate;
        if (bytes == nullptr || byteCount > std::numeric_limits<std::uint32_t>::max()) {
            samples = nullptr;
            sampleCount = 0;
            return false;
        }
        samples = bytes;
        sampleCount = static_cast<std::uint32_t>(byteCount);
        return true;
    }

    // hostRate in Hz. Rates that are not positive are ignored, so a step can never run backwards and
    // move a player in front of its recording.
    void setSampleRate(float hostRate)
    {
        if (sampleCount == 0 || !(hostRate > 0.0f))
            return;
        singleLane.step = sourceRate_ / hostRate;
        singleLane.inverseSize = 1.0f / static_cast<float>(sampleCount);
        doubleLane.step = static_cast<double>(sourceRate_) / static_cast<double>(hostRate);
        doubleLane.inverseSize = 1.0 / static_cast<double>(sampleCount);
    }

    const std::uint8_t* data() const { return samples; }
    std::uint32_t size() const { return sampleCount; }
    float sourceRate() const { return sourceRate_; }

    template <typename T> const SampleDataLane<T>& lane() const { return laneFor<T>(singleLane, doubleLane); }

private:
    const std::uint8_t* samples = nullptr; // not owned; read-only module data
    std::uint32_t sampleCount = 0;
    float sourceRate_ = 0.0f;
    SampleDataLane<float> singleLane;
    SampleDataLane<double> doubleLane;
};

KORVAL_LANES_END
} // namespace korval
