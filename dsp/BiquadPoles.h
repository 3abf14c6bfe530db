// The part of the second-order filters' coefficient recipe they all share: the cutoff angle read from
// the sine/cosine table and the feedback coefficients that follow from it and the resonance.
#pragma once

#include "dsp/FeedbackFlush.h"
#include "dsp/TableIndex.h"
#include "dsp/TrigTable.h"

#include <cstdint>

namespace korval {

// The table entry of a frequency's angle: N * (frequency * invSampleRate) table steps, taken to an
// index by the float-to-index rule (floor, except at exact odd integers), with no interpolation. In
// single precision both products are rounded to single. The result is not yet held inside any range.
template <typename T>
[[gnu::always_inline]] inline std::int32_t trigTableIndex(T frequency, T invSampleRate,
                                                          const TrigTable& table)
{
    const T position = static_cast<T>(table.size()) * (frequency * invSampleRate);
    return indexOf(position);
}

// Holds an index inside lowest..highest.
[[gnu::always_inline]] inline std::int32_t clampIndex(std::int32_t index, std::int32_t lowest,
                                                      std::int32_t highest)
{
    return index < lowest ? lowest : (index > highest ? highest : index);
}

// The coefficients of a second-order filter follow from the table entry of its frequency and from its
// resonance (and, for the high-pass, its gain) alone. A filter remembers the raw arguments of its last
// call (lastFrequency and lastResonance, -1 and -1 after a reset) and the table entry its coefficients
// were formed from (coefficientIndex, -1 after a reset: none yet).
//
// True when a call has nothing to recompute: coefficients are in place and the call repeats the
// remembered arguments exactly (a NaN never repeats).
template <typename T>
[[gnu::always_inline]] inline bool repeatsArguments(std::int32_t coefficientIndex, T lastFrequency,
                                                    T lastResonance, T frequency, T resonance)
{
    return coefficientIndex >= 0 && frequency == lastFrequency && resonance == lastResonance;
}

// The index of the filters that hold their frequency inside 100 Hz .. maxFrequency (callers pass half
// the sample rate, which keeps the index inside 0..N/2). The index is also held inside the table, so a
// maxFrequency above the sample rate cannot read past it.
template <typename T>
[[gnu::always_inline]] inline std::int32_t limitedTrigTableIndex(T frequency, T invSampleRate, T maxFrequency,
                                                                 const TrigTable& table)
{
    T limited = frequency;
    if (limited < T(100))
        limited = T(100);
    else if (limited > maxFrequency)
        limited = maxFrequency;
    // The position lies inside the table here, unless the frequency is NaN or maxFrequency lies
    // beyond the sample rate (or below 0): then the end it passed, and 0 for NaN.
    const auto size = static_cast<std::int32_t>(table.size());
    const T position = static_cast<T>(table.size()) * (limited * invSampleRate);
    if (!(position >= T(0) && position <= static_cast<T>(size)))
        return position > T(0) ? size : 0;
    return indexOfNonNegative(position);
}

template <typename T> struct BiquadPoles {
    T cosine = T(0); // cosine of the cutoff angle
    T alpha = T(0);  // sine / (24 * resonance + 1): the cookbook's sin / (2Q) with Q = (24q + 1) / 2
    T norm = T(0);   // 1 / (1 + alpha)
    T a1 = T(0);     // feedback coefficient of y[n-1]
    T a2 = T(0);     // feedback coefficient of y[n-2]
};

// Feedback coefficients for table entry `index`, which the caller has already held inside 0..N. An
// empty table (never built) gives all zeros, so a filter reading it stays silent instead of reading
// arrays that do not exist.
template <typename T> BiquadPoles<T> biquadPoles(std::int32_t index, T resonance, const TrigTable& table)
{
    BiquadPoles<T> poles;
    if (table.size() == 0)
        return poles;
    const T sine = table.sine<T>()[index];
    poles.cosine = table.cosine<T>()[index];
    poles.alpha = sine / (T(24) * resonance + T(1));
    poles.norm = T(1) / (T(1) + poles.alpha);
    poles.a1 = T(-2) * poles.cosine * poles.norm;
    poles.a2 = (T(1) - poles.alpha) * poles.norm;
    return poles;
}

} // namespace korval
