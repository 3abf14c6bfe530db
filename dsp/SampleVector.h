// Samples of one precision side by side in one vector register (four single or two double samples; in
// the engine's AVX2 and AVX-512 copies four of either), with the lane-wise arithmetic that independent
// filters or oscillators use when they are stepped together. Every operation rounds each lane exactly as the
// scalar operation on that lane would, so a block stepped in a lane gives the same samples as stepped alone.
#pragma once

#include "dsp/LaneSet.h"

#include "dsp/FeedbackFlush.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// KORVAL_SCALAR_VECTORS builds the plain-value lanes on any machine, to test them where SSE2 exists.
#if !defined(KORVAL_SCALAR_VECTORS) &&                                                                       \
    (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
#include <emmintrin.h>
#define KORVAL_SAMPLE_VECTOR_SSE2 1
#else
#define KORVAL_SAMPLE_VECTOR_SSE2 0
#endif
// The AVX2 and AVX-512 copies of the engine (dsp/LaneSet.h) hold four doubles in a vector. The
// AVX-512 copy has the same lanes: its gain is the instruction set's 32 registers and mask operations,
// which the compiler uses for the same operations (wider vectors would leave the three-filter banks
// half idle).
#if KORVAL_SAMPLE_VECTOR_SSE2 && (defined(KORVAL_LANES_AVX2) || defined(KORVAL_LANES_AVX512))
#if !defined(__AVX2__)
#error "the wide copies of the engine are compiled with -mavx2 or more"
#endif
#include <immintrin.h>
#define KORVAL_SAMPLE_VECTOR_AVX2 1
#else
#define KORVAL_SAMPLE_VECTOR_AVX2 0
#endif

namespace korval {
KORVAL_LANES_BEGIN

template <typename T> struct SampleVector;

#if KORVAL_SAMPLE_VECTOR_SSE2

template <> struct SampleVector<float> {
    static constexpr std::size_t kLanes = 4;
    __m128 v;

    static SampleVector zero() { return {_mm_setzero_ps()}; }
    static SampleVector all(float x) { return {_mm_set1_ps(x)}; }
    // Lanes 0..3 from x[0..3], and back.
    static SampleVector load(const float* x) { return {_mm_loadu_ps(x)}; }
    void store(float* x) const { _mm_storeu_ps(x, v); }
    // These lanes with lane k replaced by x, formed in registers.
    SampleVector withLane(std::size_t k, float x) const
    {
        const __m128 lane = _mm_castsi128_ps(
            _mm_set_epi32(k == 3 ? -1 : 0, k == 2 ? -1 : 0, k == 1 ? -1 : 0, k == 0 ? -1 : 0));
        return {_mm_or_ps(_mm_and_ps(lane, _mm_set1_ps(x)), _mm_andnot_ps(lane, v))};
    }

    friend SampleVector operator+(SampleVector a, SampleVector b) { return {_mm_add_ps(a.v, b.v)}; }
    friend SampleVector operator-(SampleVector a, SampleVector b) { return {_mm_sub_ps(a.v, b.v)}; }
    friend SampleVector operator*(SampleVector a, SampleVector b) { return {_mm_mul_ps(a.v, b.v)}; }
    // The stored outputs of recursions side by side moved on by their new outputs y, lane by lane as
    // storeFeedback does: older takes newer and newer takes flushedFeedback(y), and where y runs away
    // (|y| > kFeedbackBound, or NaN) older is cleared too. Formed behind a branch taken only where a
    // lane of laneMask needs the flush, which then covers every lane, so a recursion can go on from y
    // without waiting for the comparisons.
    [[gnu::always_inline]] static void storeFeedback(SampleVector y, int laneMask, SampleVector& newer,
                                                     SampleVector& older)
    {
        const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), y.v);
        const __m128 runaway = _mm_cmpnle_ps(magnitude, _mm_set1_ps(kFeedbackBound<float>));
        // All ones in the lanes the flush clears: |y| < kFlushThreshold, or a runaway.
        const __m128 clear = _mm_or_ps(_mm_cmplt_ps(magnitude, _mm_set1_ps(kFlushThreshold<float>)), runaway);
        if (__builtin_expect((_mm_movemask_ps(clear) & laneMask) != 0, 0)) {
            older.v = _mm_andnot_ps(runaway, newer.v);
            newer.v = _mm_andnot_ps(clear, y.v);
            return;
        }
        older = newer;
        newer = y;
    }
    // Each lane x - 1 where x >= 1, else x: the phase wrap of the oscillators.
    static SampleVector wrapped(SampleVector x)
    {
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 over = _mm_cmpge_ps(x.v, one);
        // x - 0 is x exactly (also -0 and NaN), so subtracting one or zero selects.
        return {_mm_sub_ps(x.v, _mm_and_ps(over, one))};
    }
    // moved - 1 in the lanes where start >= threshold, else moved: the wrap of a phase moved on from
    // start, when threshold is where moving on from start first reaches one cycle. The comparison
    // starts from the unmoved phase, so it runs beside the addition that forms moved.
    static SampleVector wrappedAt(SampleVector moved, SampleVector start, SampleVector threshold)
    {
        const __m128 over = _mm_cmpge_ps(start.v, threshold.v);
        return {_mm_sub_ps(moved.v, _mm_and_ps(over, _mm_set1_ps(1.0f)))};
    }
    // Bit k set where lane k of x < limit, for k = 0..3.
    static int belowMask(SampleVector x, SampleVector limit)
    {
        return _mm_movemask_ps(_mm_cmplt_ps(x.v, limit.v));
    }
    // Each lane high where x > high, else low where x < low, else x: a NaN fails both tests and stays.
    // The minimum and maximum give their second operand unless the first wins the comparison.
    static SampleVector limited(SampleVector x, SampleVector low, SampleVector high)
    {
        return {_mm_max_ps(low.v, _mm_min_ps(high.v, x.v))};
    }
};

#if KORVAL_SAMPLE_VECTOR_AVX2

// Four double samples. The comparisons are the ones the two-lane form makes (ordered less than and
// greater or equal, unordered not-less-or-equal), so NaNs and signed zeros go the same way. Single
// samples keep four lanes: the three-filter banks fill four exactly, where eight would half idle.
template <> struct SampleVector<double> {
    static constexpr std::size_t kLanes = 4;
    __m256d v;

    static SampleVector zero() { return {_mm256_setzero_pd()}; }
    static SampleVector all(double x) { return {_mm256_set1_pd(x)}; }
    static SampleVector load(const double* x) { return {_mm256_loadu_pd(x)}; }
    void store(double* x) const { _mm256_storeu_pd(x, v); }
    SampleVector withLane(std::size_t k, double x) const
    {
        const __m256i index = _mm256_setr_epi64x(0, 1, 2, 3);
        const __m256d lane =
            _mm256_castsi256_pd(_mm256_cmpeq_epi64(index, _mm256_set1_epi64x(static_cast<long long>(k))));
        return {_mm256_blendv_pd(v, _mm256_set1_pd(x), lane)};
    }

    friend SampleVector operator+(SampleVector a, SampleVector b) { return {_mm256_add_pd(a.v, b.v)}; }
    friend SampleVector operator-(SampleVector a, SampleVector b) { return {_mm256_sub_pd(a.v, b.v)}; }
    friend SampleVector operator*(SampleVector a, SampleVector b) { return {_mm256_mul_pd(a.v, b.v)}; }
    [[gnu::always_inline]] static void storeFeedback(SampleVector y, int laneMask, SampleVector& newer,
                                                     SampleVector& older)
    {
        const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), y.v);
        const __m256d runaway = _mm256_cmp_pd(magnitude, _mm256_set1_pd(kFeedbackBound<double>), _CMP_NLE_UQ);
        const __m256d clear = _mm256_or_pd(
            _mm256_cmp_pd(magnitude, _mm256_set1_pd(kFlushThreshold<double>), _CMP_LT_OS), runaway);
        if (__builtin_expect((_mm256_movemask_pd(clear) & laneMask) != 0, 0)) {
            older.v = _mm256_andnot_pd(runaway, newer.v);
            newer.v = _mm256_andnot_pd(clear, y.v);
            return;
        }
        older = newer;
        newer = y;
    }
    static SampleVector wrapped(SampleVector x)
    {
        const __m256d one = _mm256_set1_pd(1.0);
        const __m256d over = _mm256_cmp_pd(x.v, one, _CMP_GE_OS);
        return {_mm256_sub_pd(x.v, _mm256_and_pd(over, one))};
    }
    static SampleVector wrappedAt(SampleVector moved, SampleVector start, SampleVector threshold)
    {
        const __m256d over = _mm256_cmp_pd(start.v, threshold.v, _CMP_GE_OS);
        return {_mm256_sub_pd(moved.v, _mm256_and_pd(over, _mm256_set1_pd(1.0)))};
    }
    static int belowMask(SampleVector x, SampleVector limit)
    {
        return _mm256_movemask_pd(_mm256_cmp_pd(x.v, limit.v, _CMP_LT_OS));
    }
    static SampleVector limited(SampleVector x, SampleVector low, SampleVector high)
    {
        return {_mm256_max_pd(low.v, _mm256_min_pd(high.v, x.v))};
    }
};

#else

template <> struct SampleVector<double> {
    static constexpr std::size_t kLanes = 2;
    __m128d v;

    static SampleVector zero() { return {_mm_setzero_pd()}; }
    static SampleVector all(double x) { return {_mm_set1_pd(x)}; }
    static SampleVector load(const double* x) { return {_mm_loadu_pd(x)}; }
    void store(double* x) const { _mm_storeu_pd(x, v); }
    SampleVector withLane(std::size_t k, double x) const
    {
        return {k == 0 ? _mm_move_sd(v, _mm_set_sd(x)) : _mm_unpacklo_pd(v, _mm_set_sd(x))};
    }

    friend SampleVector operator+(SampleVector a, SampleVector b) { return {_mm_add_pd(a.v, b.v)}; }
    friend SampleVector operator-(SampleVector a, SampleVector b) { return {_mm_sub_pd(a.v, b.v)}; }
    friend SampleVector operator*(SampleVector a, SampleVector b) { return {_mm_mul_pd(a.v, b.v)}; }
    [[gnu::always_inline]] static void storeFeedback(SampleVector y, int laneMask, SampleVector& newer,
                                                     SampleVector& older)
    {
        const __m128d magnitude = _mm_andnot_pd(_mm_set1_pd(-0.0), y.v);
        const __m128d runaway = _mm_cmpnle_pd(magnitude, _mm_set1_pd(kFeedbackBound<double>));
        const __m128d clear =
            _mm_or_pd(_mm_cmplt_pd(magnitude, _mm_set1_pd(kFlushThreshold<double>)), runaway);
        if (__builtin_expect((_mm_movemask_pd(clear) & laneMask) != 0, 0)) {
            older.v = _mm_andnot_pd(runaway, newer.v);
            newer.v = _mm_andnot_pd(clear, y.v);
            return;
        }
        older = newer;
        newer = y;
    }
    static SampleVector wrapped(SampleVector x)
    {
        const __m128d one = _mm_set1_pd(1.0);
        const __m128d over = _mm_cmpge_pd(x.v, one);
        return {_mm_sub_pd(x.v, _mm_and_pd(over, one))};
    }
    static SampleVector wrappedAt(SampleVector moved, SampleVector start, SampleVector threshold)
    {
        const __m128d over = _mm_cmpge_pd(start.v, threshold.v);
        return {_mm_sub_pd(moved.v, _mm_and_pd(over, _mm_set1_pd(1.0)))};
    }
    static int belowMask(SampleVector x, SampleVector limit)
    {
        return _mm_movemask_pd(_mm_cmplt_pd(x.v, limit.v));
    }
    static SampleVector limited(SampleVector x, SampleVector low, SampleVector high)
    {
        return {_mm_max_pd(low.v, _mm_min_pd(high.v, x.v))};
    }
};

#endif

#else

// Without SSE2 the lanes are plain values stepped one after another, with the same results.
template <typename T> struct SampleVector {
    static constexpr std::size_t kLanes = 16 / sizeof(T);
    T v[kLanes];

    static SampleVector zero() { return all(T(0)); }
    static SampleVector all(T x)
    {
        SampleVector r;
        for (T& lane : r.v)
            lane = x;
        return r;
    }
    static SampleVector load(const T* x)
    {
        SampleVector r;
        for (std::size_t k = 0; k < kLanes; ++k)
            r.v[k] = x[k];
        return r;
    }
    void store(T* x) const
    {
        for (std::size_t k = 0; k < kLanes; ++k)
            x[k] = v[k];
    }
    SampleVector withLane(std::size_t k, T x) const
    {
        SampleVector r = *this;
        r.v[k] = x;
        return r;
    }
    template <typename Operation>
    static SampleVector each(SampleVector a, SampleVector b, Operation operation)
    {
        SampleVector r;
        for (std::size_t k = 0; k < kLanes; ++k)
            r.v[k] = operation(a.v[k], b.v[k]);
        return r;
    }
    friend SampleVector operator+(SampleVector a, SampleVector b)
    {
        return each(a, b, [](T x, T y) { return x + y; });
    }
    friend SampleVector operator-(SampleVector a, SampleVector b)
    {
        return each(a, b, [](T x, T y) { return x - y; });
    }
    friend SampleVector operator*(SampleVector a, SampleVector b)
    {
        return each(a, b, [](T x, T y) { return x * y; });
    }
    // As the vector forms: where a lane of laneMask needs the flush, every lane is flushed.
    static void storeFeedback(SampleVector y, int laneMask, SampleVector& newer, SampleVector& older)
    {
        bool any = false;
        for (std::size_t k = 0; k < kLanes; ++k)
            any = any || (((laneMask >> k) & 1) != 0 && isCleared(y.v[k]));
        if (!any) {
            older = newer;
            newer = y;
            return;
        }
        for (std::size_t k = 0; k < kLanes; ++k)
            korval::storeFeedback(y.v[k], newer.v[k], older.v[k]);
    }
    // |x| < kFlushThreshold, or not |x| <= kFeedbackBound (NaN too).
    static bool isCleared(T x)
    {
        const T magnitude = x < T(0) ? -x : x;
        return magnitude < kFlushThreshold<T> || !(magnitude <= kFeedbackBound<T>);
    }
    static SampleVector wrapped(SampleVector x)
    {
        return each(x, x, [](T a, T) { return a >= T(1) ? a - T(1) : a; });
    }
    static SampleVector wrappedAt(SampleVector moved, SampleVector start, SampleVector threshold)
    {
        SampleVector r;
        for (std::size_t k = 0; k < kLanes; ++k)
            r.v[k] = start.v[k] >= threshold.v[k] ? moved.v[k] - T(1) : moved.v[k];
        return r;
    }
    static int belowMask(SampleVector x, SampleVector limit)
    {
        int mask = 0;
        for (std::size_t k = 0; k < kLanes; ++k)
            mask |= x.v[k] < limit.v[k] ? 1 << k : 0;
        return mask;
    }
    static SampleVector limited(SampleVector x, SampleVector low, SampleVector high)
    {
        SampleVector r;
        for (std::size_t k = 0; k < kLanes; ++k)
            r.v[k] = x.v[k] > high.v[k] ? high.v[k] : (x.v[k] < low.v[k] ? low.v[k] : x.v[k]);
        return r;
    }
};

#endif

// Four slots of kLanes consecutive frames turned around: frame j's slots are x[4 j .. 4 j + 3], and
// slots[k] receives slot k of every frame, frame j in lane j. It moves values only, so it gives one
// filter's frames side by side from filters that were stepped side by side.
#if KORVAL_SAMPLE_VECTOR_SSE2
inline void framesOfSlots(const float* x, SampleVector<float> (&slots)[4])
{
    __m128 row0 = _mm_loadu_ps(x);
    __m128 row1 = _mm_loadu_ps(x + 4);
    __m128 row2 = _mm_loadu_ps(x + 8);
    __m128 row3 = _mm_loadu_ps(x + 12);
    _MM_TRANSPOSE4_PS(row0, row1, row2, row3);
    slots[0].v = row0;
    slots[1].v = row1;
    slots[2].v = row2;
    slots[3].v = row3;
}
#if KORVAL_SAMPLE_VECTOR_AVX2
inline void framesOfSlots(const double* x, SampleVector<double> (&slots)[4])
{
    // Frames 0 and 2 side by side in the halves, then frames 1 and 3, each with its four slots.
    const __m256d first01 =
        _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(x)), _mm_loadu_pd(x + 8), 1);
    const __m256d first23 =
        _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(x + 2)), _mm_loadu_pd(x + 10), 1);
    const __m256d second01 =
        _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(x + 4)), _mm_loadu_pd(x + 12), 1);
    const __m256d second23 =
        _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(x + 6)), _mm_loadu_pd(x + 14), 1);
    slots[0].v = _mm256_unpacklo_pd(first01, second01);
    slots[1].v = _mm256_unpackhi_pd(first01, second01);
    slots[2].v = _mm256_unpacklo_pd(first23, second23);
    slots[3].v = _mm256_unpackhi_pd(first23, second23);
}
#else
inline void framesOfSlots(const double* x, SampleVector<double> (&slots)[4])
{
    const __m128d first01 = _mm_loadu_pd(x);
    const __m128d first23 = _mm_loadu_pd(x + 2);
    const __m128d second01 = _mm_loadu_pd(x + 4);
    const __m128d second23 = _mm_loadu_pd(x + 6);
    slots[0].v = _mm_unpacklo_pd(first01, second01);
    slots[1].v = _mm_unpackhi_pd(first01, second01);
    slots[2].v = _mm_unpacklo_pd(first23, second23);
    slots[3].v = _mm_unpackhi_pd(first23, second23);
}
#endif
#else
template <typename T> void framesOfSlots(const T* x, SampleVector<T> (&slots)[4])
{
    for (std::size_t k = 0; k < 4; ++k)
        for (std::size_t j = 0; j < SampleVector<T>::kLanes; ++j)
            slots[k].v[j] = x[4 * j + k];
}
#endif

// Code written once for one frame and for several side by side: S is either T (one frame) or
// SampleVector<T> (kLanes consecutive frames, one per lane), and these read, write and broadcast
// either. A lane rounds as the plain operation does, so both give each frame the same value.
template <typename S, typename T> [[gnu::always_inline]] inline S lanesAt(const T* x)
{
    if constexpr (std::is_same_v<S, T>)
        return *x;
    else
        return S::load(x);
}
template <typename S, typename T> [[gnu::always_inline]] inline void storeLanes(S value, T* x)
{
    if constexpr (std::is_same_v<S, T>)
        *x = value;
    else
        value.store(x);
}
template <typename S, typename T> [[gnu::always_inline]] inline S lanesOf(T x)
{
    if constexpr (std::is_same_v<S, T>)
        return x;
    else
        return S::all(x);
}

// x held inside low .. high: high where x > high, else low where x < low, else x (a NaN stays).
template <typename T> [[gnu::always_inline]] inline T limitedLanes(T x, T low, T high)
{
    return x > high ? high : (x < low ? low : x);
}
template <typename T>
[[gnu::always_inline]] inline SampleVector<T> limitedLanes(SampleVector<T> x, SampleVector<T> low,
                                                           SampleVector<T> high)
{
    return SampleVector<T>::limited(x, low, high);
}

// The four slots of the frames S covers, frame j's slots being x[4 j .. 4 j + 3]: for one frame its
// four values, for lanes framesOfSlots.
template <typename S, typename T> [[gnu::always_inline]] inline void slotsOfFrames(const T* x, S (&slots)[4])
{
    if constexpr (std::is_same_v<S, T>) {
        for (std::size_t k = 0; k < 4; ++k)
            slots[k] = x[k];
    } else {
        framesOfSlots(x, slots);
    }
}

// body(S{}, i) for the frames i = first .. count - 1, in order: with S = SampleVector<T> at every
// kLanes-th frame while kLanes frames are left, covering them, then with S = T for each frame left.
// body is written once over S (lanesAt, storeLanes, lanesOf).
template <typename T, typename Body>
[[gnu::always_inline]] inline void forFramesInLanes(std::int32_t first, std::int32_t count, Body&& body)
{
    using Vector = SampleVector<T>;
    constexpr auto kLanes = static_cast<std::int32_t>(Vector::kLanes);
    std::int32_t i = first;
    for (; i + kLanes <= count; i += kLanes)
        body(Vector{}, i);
    for (; i < count; ++i)
        body(T{}, i);
}

KORVAL_LANES_END
} // namespace korval
