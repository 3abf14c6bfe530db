// The last step of every block the host gets: subnormal samples flushed to zero.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korval {

// A subnormal output sample becomes 0 (of its sign): hosts' processing after us slows down on
// subnormal numbers, and a level or master value set just above 0 would hand them some. Every other
// sample, zeros included, stays as it is.
template <typename T> void flushSubnormals(T* samples, std::int32_t frames)
{
    std::int32_t i = 0;
#if defined(__SSE2__)
    // Four or two samples at a time. A sample below the smallest normal magnitude times 0 is the 0 of
    // its sign, which is the sample with every bit but its sign cleared: the mask of the comparison
    // clears them, and no multiplication is needed (nor raises a flag for an infinity).
    if constexpr (std::is_same_v<T, float>) {
        const __m128 magnitudeBits = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
        const __m128 smallest = _mm_set1_ps(std::numeric_limits<float>::min());
        for (; i + 4 <= frames; i += 4) {
            const __m128 x = _mm_loadu_ps(samples + i);
            const __m128 below = _mm_cmplt_ps(_mm_and_ps(x, magnitudeBits), smallest);
            _mm_storeu_ps(samples + i, _mm_andnot_ps(_mm_and_ps(below, magnitudeBits), x));
        }
    } else {
        const __m128d magnitudeBits = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
        const __m128d smallest = _mm_set1_pd(std::numeric_limits<double>::min());
        for (; i + 2 <= frames; i += 2) {
            const __m128d x = _mm_loadu_pd(samples + i);
            const __m128d below = _mm_cmplt_pd(_mm_and_pd(x, magnitudeBits), smallest);
            _mm_storeu_pd(samples + i, _mm_andnot_pd(_mm_and_pd(below, magnitudeBits), x));
        }
    }
#endif
    for (; i < frames; ++i)
        if (std::fabs(samples[i]) < std::numeric_limits<T>::min())
            samples[i] = samples[i] * T(0);
}

} // namespace korval
