// What the second-order filter tests share: one built sine/cosine table and the rates they run at.
#pragma once

#include "dsp/TrigTable.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace korval::testing {

inline const TrigTable& builtTrigTable()
{
    static const TrigTable table = [] {
        TrigTable built;
        EXPECT_TRUE(built.build(4096));
        return built;
    }();
    return table;
}

// 1 / sampleRate and half the rate in the precision of T, as the engine keeps them.
template <typename T> T inverseRate(double sampleRate)
{
    return T(1) / static_cast<T>(sampleRate);
}
template <typename T> T halfRate(double sampleRate)
{
    return static_cast<T>(sampleRate) * T(0.5);
}

// The listed coefficient figures are rounded to six decimals; single precision adds its own rounding.
template <typename T> constexpr double kFigureTolerance = std::is_same_v<T, float> ? 2e-6 : 6e-7;

// Alpha, the sine of the cutoff angle over 24 * resonance + 1, read from entry `index` of the table.
template <typename T> T alphaAt(int index, T resonance)
{
    return builtTrigTable().sine<T>()[index] / (T(24) * resonance + T(1));
}

// The normalisation 1 / (1 + alpha) that table entry `index` gives: a coefficient equal to it bit for
// bit shows which entry a recomputation read.
template <typename T> T normAt(int index, T resonance)
{
    return T(1) / (T(1) + alphaAt<T>(index, resonance));
}

} // namespace korval::testing
