// Exponential lookup 2^x over a symmetric range of octaves, with linear interpolation, in both
// precisions: turns pitch offsets in octaves into frequency factors without a power function per frame.
#pragma once

#include "dsp/LaneSet.h"

#include "dsp/SampleVector.h"
#include "dsp/TableIndex.h"
#include "dsp/TableMemory.h"

#include <cstdint>
#include <type_traits>

namespace korval {
KORVAL_LANES_BEGIN

template <typename T> struct ExpLane {
    TableArray<T> table;      // 2M + 2 entries: 2^((n - M) / pointsPerOctave), then a guard
    T octaves = T(0);         // half-range of the domain in octaves
    T pointsPerOctave = T(0); // table points per octave
};

class ExpTable {
public:
    // Largest number of points per half-range (octaves x points per octave) a build accepts; it keeps
    // every position exact in single precision and every index well inside 32 bits.
    static constexpr std::uint32_t kMaxHalfPoints = 1u << 20;

    // Allocates and fills both tables for 2^x on [-octaves, +octaves]. Set-up only. A failed
    // allocation, or a range beyond kMaxHalfPoints, returns false and leaves the table empty.
    bool build(std::uint32_t octaves, std::uint32_t pointsPerOctave);

    // 2^x, read from the table of the argument's precision. Arguments outside [-octaves, +octaves]
    // are held at the nearer end (2^-octaves or 2^octaves) and NaN reads the lower end, so no read
    // ever leaves the table. An empty table gives the neutral factor 1.
    [[gnu::always_inline]] float lookup(float x) const { return read(singleLane, x); }
    [[gnu::always_inline]] double lookup(double x) const { return read(doubleLane, x); }

    // out[i] = lookup(x[i]) for the first count arguments, several at a time in vector lanes with the
    // same operations per lane.
    void lookupRun(const float* x, float* out, std::int32_t count) const
    {
        readRun(singleLane, x, out, count);
    }
    void lookupRun(const double* x, double* out, std::int32_t count) const
    {
        readRun(doubleLane, x, out, count);
    }

    // The entries of one precision (null while empty) and their number, 2M + 2 including the guard.
    template <typename T> const T* entries() const
    {
        static_assert(std::is_same_v<T, float> || std::is_same_v<T, double>);
        if constexpr (std::is_same_v<T, float>)
            return singleLane.table.data();
        else
            return doubleLane.table.data();
    }
    std::size_t entryCount() const { return doubleLane.table.size(); }

private:
    template <typename T> [[gnu::always_inline]] T read(const ExpLane<T>& lane, T x) const
    {
        const T* t = lane.table.data();
        if (t == nullptr)
            return T(1);
        // In single precision the position is a float product, so it is rounded to single here.
        T position = (x + lane.octaves) * lane.pointsPerOctave;
        const T top = static_cast<T>(topPoint);
        if (!(position > T(0)))
            position = T(0);
        else if (position > top)
            position = top;
        const std::int32_t i = indexOfNonNegative(position);
        const T fraction = position - static_cast<T>(i);
        return t[i] + fraction * (t[i + 1] - t[i]);
    }

    template <typename T> void readRun(const ExpLane<T>& lane, const T* x, T* out, std::int32_t count) const
    {
        std::int32_t i = 0;
#if KORVAL_SAMPLE_VECTOR_SSE2
        if (const T* t = lane.table.data(); t != nullptr) {
            if constexpr (std::is_same_v<T, float>) {
                const __m128 octaves = _mm_set1_ps(lane.octaves);
                const __m128 points = _mm_set1_ps(lane.pointsPerOctave);
                const __m128 top = _mm_set1_ps(static_cast<float>(topPoint));
                for (; i + 4 <= count; i += 4) {
                    __m128 position = _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(x + i), octaves), points);
                    position =
                        _mm_and_ps(_mm_cmpgt_ps(position, _mm_setzero_ps()), position); // NaN, <= 0: +0
                    position = _mm_min_ps(position, top);
                    alignas(16) std::int32_t k[4];
                    const __m128 fraction = _mm_sub_ps(position, _mm_cvtepi32_ps(vectorIndex(position, k)));
                    const __m128 low = _mm_setr_ps(t[k[0]], t[k[1]], t[k[2]], t[k[3]]);
                    const __m128 high = _mm_setr_ps(t[k[0] + 1], t[k[1] + 1], t[k[2] + 1], t[k[3] + 1]);
                    _mm_storeu_ps(out + i, _mm_add_ps(low, _mm_mul_ps(fraction, _mm_sub_ps(high, low))));
                }
            } else {
                const __m128d octaves = _mm_set1_pd(lane.octaves);
                const __m128d points = _mm_set1_pd(lane.pointsPerOctave);
                const __m128d top = _mm_set1_pd(static_cast<double>(topPoint));
                for (; i + 2 <= count; i += 2) {
                    __m128d position = _mm_mul_pd(_mm_add_pd(_mm_loadu_pd(x + i), octaves), points);
                    position = _mm_and_pd(_mm_cmpgt_pd(position, _mm_setzero_pd()), position);
                    position = _mm_min_pd(position, top);
                    alignas(16) std::int32_t k[4];
                    const __m128d fraction = _mm_sub_pd(position, _mm_cvtepi32_pd(vectorIndex(position, k)));
                    const __m128d low = _mm_setr_pd(t[k[0]], t[k[1]]);
                    const __m128d high = _mm_setr_pd(t[k[0] + 1], t[k[1] + 1]);
                    _mm_storeu_pd(out + i, _mm_add_pd(low, _mm_mul_pd(fraction, _mm_sub_pd(high, low))));
                }
            }
        }
#endif
        for (; i < count; ++i)
            out[i] = read(lane, x[i]);
    }

#if KORVAL_SAMPLE_VECTOR_SSE2
    // indexOfNonNegative in each lane of positions already held inside the table, also stored to k.
    static __m128i vectorIndex(__m128 position, std::int32_t (&k)[4])
    {
        const __m128i truncated = _mm_cvttps_epi32(position);
        const __m128i exact = _mm_castps_si128(_mm_cmpeq_ps(_mm_cvtepi32_ps(truncated), position));
        const __m128i index =
            _mm_sub_epi32(truncated, _mm_and_si128(exact, _mm_and_si128(truncated, _mm_set1_epi32(1))));
        _mm_store_si128(reinterpret_cast<__m128i*>(k), index);
        return index;
    }
    static __m128i vectorIndex(__m128d position, std::int32_t (&k)[4])
    {
        const __m128i truncated = _mm_cvttpd_epi32(position);
        // The two lanes' comparison, each 64-bit mask narrowed to its low 32 bits.
        const __m128i wide = _mm_castpd_si128(_mm_cmpeq_pd(_mm_cvtepi32_pd(truncated), position));
        const __m128i exact = _mm_shuffle_epi32(wide, _MM_SHUFFLE(3, 3, 2, 0));
        const __m128i odd = _mm_and_si128(truncated, _mm_setr_epi32(1, 1, 0, 0));
        const __m128i index = _mm_sub_epi32(truncated, _mm_and_si128(exact, odd));
        _mm_store_si128(reinterpret_cast<__m128i*>(k), index);
        return index;
    }
#endif

    void clear();

    std::int32_t topPoint = 0; // 2M, the entry for +octaves; the guard entry follows it
    ExpLane<float> singleLane;
    ExpLane<double> doubleLane;
};

KORVAL_LANES_END
} // namespace korval
