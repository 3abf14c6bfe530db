// Filling the sine and cosine table.
#include "dsp/TrigTable.h"

#include "dsp/LaneSet.h"

#include "dsp/MathFunctions.h"

namespace korval {
KORVAL_LANES_BEGIN

void TrigTable::clear()
{
    tableSize = 0;
    lastEntry = -1;
    singleSine.release();
    singleCosine.release();
    doubleSine.release();
    doubleCosine.release();
}

bool TrigTable::build(std::uint32_t size)
{
    // The table reads as empty while it is being filled, so a failure part-way leaves nothing that
    // claims entries it does not have.
    tableSize = 0;
    lastEntry = -1;
    if (size == 0 || size > kMaxSize) {
        clear();
        return size == 0;
    }
    const std::size_t count = static_cast<std::size_t>(size) + 1;

    // Single precision: the angle step is 2pi in single precision divided by N in single precision;
    // each angle and its sine and cosine are evaluated in double and rounded to single when stored.
    singleSine.release();
    singleCosine.release();
    if (!singleSine.allocate(count) || !singleCosine.allocate(count)) {
        clear();
        return false;
    }
    const float singleStep = 6.2831855f / static_cast<float>(size);
    for (std::size_t i = 0; i < count; ++i) {
        const double angle = static_cast<double>(i) * static_cast<double>(singleStep);
        singleSine[i] = static_cast<float>(math::sin(angle));
        singleCosine[i] = static_cast<float>(math::cos(angle));
    }

    doubleSine.release();
    doubleCosine.release();
    if (!doubleSine.allocate(count) || !doubleCosine.allocate(count)) {
        clear();
        return false;
    }
    const double doubleStep = 6.283185307179586 / static_cast<double>(size);
    for (std::size_t i = 0; i < count; ++i) {
        const double angle = static_cast<double>(i) * doubleStep;
        doubleSine[i] = math::sin(angle);
        doubleCosine[i] = math::cos(angle);
    }

    tableSize = size;
    lastEntry = static_cast<std::int32_t>(size) - 1;
    return true;
}

KORVAL_LANES_END
} // namespace korval
