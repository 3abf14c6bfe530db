// The part of the second-order filters' coefficient recipe they all share: the cutoff angle read from
// the sine/cosine table and the feedback coefficients that follow from it and the resonance.
#pragma once

#include "dsp/LaneSet.h"

#include "dsp/FeedbackFlush.h"
#include "dsp/SampleVector.h"
#include "dsp/TableIndex.h"
#include "dsp/TrigTable.h"

#include <cstdint>

namespace korval {
KORVAL_LANES_BEGIN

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

// entries[i] = limitedTrigTableIndex(frequency[i], ...) for the first count frequencies, several at a
// time in vector lanes with the same operations per lane.
template <typename T>
inline void limitedTrigTableIndexRun(const T* frequency, T invSampleRate, T maxFrequency,
                                     const TrigTable& table, std::int32_t* entries, std::int32_t count)
{
    std::int32_t i = 0;
#if KORVAL_SAMPLE_VECTOR_SSE2
    const auto size = static_cast<std::int32_t>(table.size());
    if constexpr (std::is_same_v<T, float>) {
        const __m128 lowest = _mm_set1_ps(100.0f);
        const __m128 highest = _mm_set1_ps(maxFrequency);
        const __m128 inverse = _mm_set1_ps(invSampleRate);
        const __m128 points = _mm_set1_ps(static_cast<float>(table.size()));
        const __m128 end = _mm_set1_ps(static_cast<float>(size));
        const __m128 zero = _mm_setzero_ps();
        for (; i + 4 <= count; i += 4) {
            const __m128 f = _mm_loadu_ps(frequency + i);
            const __m128 below = _mm_cmplt_ps(f, lowest);
            const __m128 above = _mm_andnot_ps(below, _mm_cmpgt_ps(f, highest));
            const __m128 limited = _mm_or_ps(_mm_or_ps(_mm_and_ps(below, lowest), _mm_and_ps(above, highest)),
                                             _mm_andnot_ps(_mm_or_ps(below, above), f));
            const __m128 position = _mm_mul_ps(points, _mm_mul_ps(limited, inverse));
            const __m128 inside = _mm_and_ps(_mm_cmpge_ps(position, zero), _mm_cmple_ps(position, end));
            const __m128i truncated = _mm_cvttps_epi32(position);
            const __m128i exact = _mm_castps_si128(_mm_cmpeq_ps(_mm_cvtepi32_ps(truncated), position));
            const __m128i index =
                _mm_sub_epi32(truncated, _mm_and_si128(exact, _mm_and_si128(truncated, _mm_set1_epi32(1))));
            const __m128i outside =
                _mm_and_si128(_mm_castps_si128(_mm_cmpgt_ps(position, zero)), _mm_set1_epi32(size));
            const __m128i in = _mm_castps_si128(inside);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(entries + i),
                             _mm_or_si128(_mm_and_si128(in, index), _mm_andnot_si128(in, outside)));
        }
    } else {
        const __m128d lowest = _mm_set1_pd(100.0);
        const __m128d highest = _mm_set1_pd(maxFrequency);
        const __m128d inverse = _mm_set1_pd(invSampleRate);
        const __m128d points = _mm_set1_pd(static_cast<double>(table.size()));
        const __m128d end = _mm_set1_pd(static_cast<double>(size));
        const __m128d zero = _mm_setzero_pd();
        for (; i + 2 <= count; i += 2) {
            const __m128d f = _mm_loadu_pd(frequency + i);
            const __m128d below = _mm_cmplt_pd(f, lowest);
            const __m128d above = _mm_andnot_pd(below, _mm_cmpgt_pd(f, highest));
            const __m128d limited =
                _mm_or_pd(_mm_or_pd(_mm_and_pd(below, lowest), _mm_and_pd(above, highest)),
                          _mm_andnot_pd(_mm_or_pd(below, above), f));
            const __m128d position = _mm_mul_pd(points, _mm_mul_pd(limited, inverse));
            // The two lanes' 64-bit masks narrowed to 32 bits each, in lanes 0 and 1.
            const auto narrow = [](__m128d mask) {
                return _mm_shuffle_epi32(_mm_castpd_si128(mask), _MM_SHUFFLE(3, 3, 2, 0));
            };
            const __m128i in = narrow(_mm_and_pd(_mm_cmpge_pd(position, zero), _mm_cmple_pd(position, end)));
            const __m128i truncated = _mm_cvttpd_epi32(position);
            const __m128i exact = narrow(_mm_cmpeq_pd(_mm_cvtepi32_pd(truncated), position));
            const __m128i index =
                _mm_sub_epi32(truncated, _mm_and_si128(exact, _mm_and_si128(truncated, _mm_set1_epi32(1))));
            const __m128i outside = _mm_and_si128(narrow(_mm_cmpgt_pd(position, zero)), _mm_set1_epi32(size));
            alignas(16) std::int32_t result[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(result),
                            _mm_or_si128(_mm_and_si128(in, index), _mm_andnot_si128(in, outside)));
            entries[i] = result[0];
            entries[i + 1] = result[1];
        }
    }
#endif
    for (; i < count; ++i)
        entries[i] = limitedTrigTableIndex(frequency[i], invSampleRate, maxFrequency, table);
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

KORVAL_LANES_END
} // namespace korval
