// Filling the exponential lookup table.
#include "dsp/ExpTable.h"

#include "dsp/LaneSet.h"

#include "dsp/MathFunctions.h"

namespace korval {
KORVAL_LANES_BEGIN

void ExpTable::clear()
{
    singleLane = ExpLane<float>{};
    doubleLane = ExpLane<double>{};
    topPoint = 0;
}

bool ExpTable::build(std::uint32_t octaves, std::uint32_t pointsPerOctave)
{
    clear();
    const std::uint64_t halfPoints = static_cast<std::uint64_t>(octaves) * pointsPerOctave;
    if (halfPoints > kMaxHalfPoints)
        return false;
    const auto m = static_cast<std::int32_t>(halfPoints);
    const auto count = static_cast<std::size_t>(2 * m + 2);

    singleLane.octaves = static_cast<float>(octaves);
    singleLane.pointsPerOctave = static_cast<float>(pointsPerOctave);
    doubleLane.octaves = static_cast<double>(octaves);
    doubleLane.pointsPerOctave = static_cast<double>(pointsPerOctave);
    if (!singleLane.table.allocate(count) || !doubleLane.table.allocate(count)) {
        clear();
        return false;
    }

    // Powers are computed in double precision; the single table holds them rounded to single.
    // The step is octaves / M = 1 / pointsPerOctave, exact for the power-of-two resolutions in use.
    float* single = singleLane.table.data();
    double* twin = doubleLane.table.data();
    const auto put = [&](std::int32_t n, double value) {
        twin[n] = value;
        single[n] = static_cast<float>(value);
    };
    const double step = m > 0 ? static_cast<double>(octaves) / static_cast<double>(m) : 0.0;
    for (std::int32_t j = 1; j < m; ++j) {
        const double exponent = static_cast<double>(j) * step;
        put(m + j, math::pow(2.0, exponent));
        put(m - j, math::pow(2.0, -exponent));
    }
    put(0, math::pow(2.0, -static_cast<double>(octaves)));
    put(m, 1.0);
    put(2 * m + 1, math::pow(2.0, static_cast<double>(octaves)));
    // Entry 2M is a copy of the guard, so +octaves reads the exact end value from both neighbours.
    put(2 * m, twin[2 * m + 1]);
    topPoint = 2 * m;
    return true;
}

KORVAL_LANES_END
} // namespace korval
