// Clap envelope of three full bursts.
#pragma once

#include "dsp/LaneSet.h"

#include "dsp/BurstEnvelope.h"

namespace korval {
KORVAL_LANES_BEGIN

struct ThreeBurstPattern {
    static constexpr std::size_t kBursts = 3;
    static constexpr std::array<double, kBursts> kMultipliers{323.0, 266.0, 300.0};
    static constexpr std::array<float, kBursts> kSingleThresholds{0.01f, 0.01f, 0.01f};
    static constexpr std::array<double, kBursts> kDoubleThresholds{0.01, 0.01, 0.01};
    // Idle after construction and reset is 5; a finished tail leaves the envelope in a second idle
    // state, 6. Neither does anything when stepped.
    static constexpr std::int32_t kResetState = 5;
    static constexpr std::int32_t kFinishedState = 6;
};

using ThreeBurstEnvelope = BurstEnvelope<ThreeBurstPattern>;

KORVAL_LANES_END
} // namespace korval
