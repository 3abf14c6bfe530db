// What the second-order filter tests share: one built sine/cosine table, the rates they run at, a test
// signal and bit-for-bit comparisons.
#pragma once

#include "dsp/TrigTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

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

// a and b have the same bits (so -0 differs from +0, and a NaN may equal itself).
template <typename T> bool sameBits(T a, T b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Two filters of one type hold the same history and last output of precision T, bit for bit.
template <typename T, typename Filter> bool sameHistory(const Filter& a, const Filter& b)
{
    const auto& p = a.template lane<T>();
    const auto& q = b.template lane<T>();
    return sameBits(p.x1, q.x1) && sameBits(p.x2, q.x2) && sameBits(p.y1, q.y1) && sameBits(p.y2, q.y2) &&
           sameBits(p.output, q.output);
}

// Noise-like inputs with an impulse, a stretch of exact zeros (so the feedback flush and rests come
// into play) and values of both signs.
template <typename T> std::vector<T> testSignal(std::uint32_t seed, std::int32_t frames)
{
    std::vector<T> signal(static_cast<std::size_t>(frames), T(0));
    std::uint32_t state = seed;
    for (std::int32_t i = 0; i < frames; ++i) {
        state = state * 1664525u + 1013904223u;
        const double value = static_cast<double>(state >> 8) / 8388608.0 - 1.0;
        if (i < frames / 3 || i > 2 * frames / 3)
            signal[static_cast<std::size_t>(i)] = static_cast<T>(value);
    }
    signal[0] = T(1);
    return signal;
}

} // namespace korval::testing
