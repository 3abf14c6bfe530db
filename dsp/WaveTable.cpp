// Allocating and filling the single-cycle wave tables.
#include "dsp/WaveTable.h"

#include "dsp/LaneSet.h"

#include "dsp/MathFunctions.h"

namespace korval {
KORVAL_LANES_BEGIN

namespace {

// One turn in each precision. Each angle i x step and its sine are evaluated in double precision;
// the single-precision fill starts from the single-precision step.
float singleAngleStep(std::uint32_t size)
{
    return 6.2831855f / static_cast<float>(size);
}

double doubleAngleStep(std::uint32_t size)
{
    return 6.283185307179586 / static_cast<double>(size);
}

template <typename T> T sineAt(std::uint32_t i, T angleStep)
{
    return static_cast<T>(math::sin(static_cast<double>(i) * static_cast<double>(angleStep)));
}

} // namespace

void WaveTable::clear()
{
    tableSize = 0;
    singleTable.release();
    doubleTable.release();
}

bool WaveTable::allocate(std::uint32_t size)
{
    clear();
    if (size == 0)
        return true;
    if (size > kMaxSize)
        return false;
    const std::size_t count = static_cast<std::size_t>(size) + 1;
    // TableArray zero-fills, so every entry, the guard included, starts at 0.
    if (!singleTable.allocate(count) || !doubleTable.allocate(count)) {
        clear();
        return false;
    }
    tableSize = size;
    return true;
}

template <typename T> void WaveTable::writeShapedSine(T* table, T angleStep) const
{
    // Breakpoints of the shape at the starts of nine equal segments and at the end of the cycle.
    constexpr T kBreakpoints[10] = {T(0), T(0.5), T(1), T(1), T(0), T(-0.7), T(-1), T(-0.95), T(-0.85), T(0)};
    const std::uint32_t segment = tableSize / 9;
    for (std::uint32_t i = 0; i < tableSize; ++i) {
        // The sine is evaluated in double and rounded to the table's precision before the blend.
        const T s = sineAt(i, angleStep);
        // Points past the ninth segment (the last point for N = 4096) take the closing breakpoint;
        // this also covers tables too short for a segment.
        T shape = kBreakpoints[9];
        if (i < 9 * segment) {
            const std::uint32_t k = i / segment;
            const std::uint32_t m = i % segment;
            shape = kBreakpoints[k] +
                    (kBreakpoints[k + 1] - kBreakpoints[k]) * static_cast<T>(m) / static_cast<T>(segment);
        }
        table[i] = s + (shape - s) * T(0.25);
    }
}

template <typename T> void WaveTable::writeSine(T* table, T angleStep) const
{
    for (std::uint32_t i = 0; i < tableSize; ++i)
        table[i] = sineAt(i, angleStep);
}

void WaveTable::fillShapedSine()
{
    if (tableSize == 0)
        return;
    writeShapedSine(singleTable.data(), singleAngleStep(tableSize));
    writeShapedSine(doubleTable.data(), doubleAngleStep(tableSize));
}

void WaveTable::fillSine()
{
    if (tableSize == 0)
        return;
    writeSine(singleTable.data(), singleAngleStep(tableSize));
    writeSine(doubleTable.data(), doubleAngleStep(tableSize));
}

void WaveTable::setSampleRate(float sampleRate)
{
    if (tableSize == 0)
        return;
    // Both copies divide by the single-precision rate the host gave.
    singleStepPerHertz = static_cast<float>(tableSize) / sampleRate;
    doubleStepPerHertz = static_cast<double>(tableSize) / static_cast<double>(sampleRate);
}

KORVAL_LANES_END
} // namespace korval
