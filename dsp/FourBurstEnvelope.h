// Clap envelope of four bursts, the last two cut short at a third and two thirds of full level.
#pragma once

#include "dsp/LaneSet.h"

#include "dsp/BurstEnvelope.h"

namespace korval {
KORVAL_LANES_BEGIN

struct FourBurstPattern {
    static constexpr std::size_t kBursts = 4;
    static constexpr std::array<double, kBursts> kMultipliers{285.0, 254.0, 278.0, 283.0};
    // Decimal values, not exact thirds; in single precision they are 0.33333334 and 0.6666667.
    static constexpr std::array<float, kBursts> kSingleThresholds{0.01f, 0.01f, 0.33333333f, 0.66666666f};
    static constexpr std::array<double, kBursts> kDoubleThresholds{0.01, 0.01, 0.33333333, 0.66666666};
    static constexpr std::int32_t kResetState = 6;
    static constexpr std::int32_t kFinishedState = 6;
};

using FourBurstEnvelope = BurstEnvelope<FourBurstPattern>;

KORVAL_LANES_END
} // namespace korval
