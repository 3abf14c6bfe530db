// Conversion of interleaved doubles to file samples, two or four at a time in SSE2 lanes on x86 and
// one at a time elsewhere (and for the last few). Both give the same values: the rounding is the
// processor's round-to-nearest in both, and a NaN or a value below -2^31 turns into -2^31 in both.
#include "app/SampleConversion.h"

#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korval {

namespace {

constexpr double kWordScale = 2147483648.0; // 2^31: full scale of the 32-bit word
constexpr double kWordTop = 2147483647.0;   // 2^31 - 1: every scaled value from here up gives it

bool beyondFullScale(double x)
{
    return std::fabs(x) > 1.0;
}

std::int32_t fullScaleWord(double x)
{
    const double scaled = x * kWordScale;
#if defined(__SSE2__)
    // min(top, scaled) gives scaled when it is NaN, and the conversion turns NaN and everything
    // below -2^31 into -2^31.
    return _mm_cvtsd_si32(_mm_min_sd(_mm_set_sd(kWordTop), _mm_set_sd(scaled)));
#else
    if (scaled >= kWordTop)
        return std::numeric_limits<std::int32_t>::max();
    if (!(scaled > -kWordScale))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(std::lrint(scaled));
#endif
}

#if defined(__SSE2__)
// Four words from samples[0..3], and whether any of the four is beyond full scale, or-ed into over.
__m128i fullScaleWords4(const double* samples, __m128d& over)
{
    const __m128d top = _mm_set1_pd(kWordTop);
    const __m128d scale = _mm_set1_pd(kWordScale);
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
    const __m128d low = _mm_loadu_pd(samples);
    const __m128d high = _mm_loadu_pd(samples + 2);
    over = _mm_or_pd(over, _mm_cmpgt_pd(_mm_and_pd(low, magnitude), one));
    over = _mm_or_pd(over, _mm_cmpgt_pd(_mm_and_pd(high, magnitude), one));
    const __m128i lowWords = _mm_cvtpd_epi32(_mm_min_pd(top, _mm_mul_pd(low, scale)));
    const __m128i highWords = _mm_cvtpd_epi32(_mm_min_pd(top, _mm_mul_pd(high, scale)));
    return _mm_unpacklo_epi64(lowWords, highWords);
}
#endif

} // namespace

bool toFullScaleWords(const double* samples, std::int32_t* out, std::size_t count)
{
    std::size_t i = 0;
    bool over = false;
#if defined(__SSE2__)
    __m128d overLanes = _mm_setzero_pd();
    for (; i + 4 <= count; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), fullScaleWords4(samples + i, overLanes));
    over = _mm_movemask_pd(overLanes) != 0;
#endif
    for (; i < count; ++i) {
        over = over || beyondFullScale(samples[i]);
        out[i] = fullScaleWord(samples[i]);
    }
    return over;
}

bool toInt16Samples(const double* samples, std::int16_t* out, std::size_t count)
{
    std::size_t i = 0;
    bool over = false;
#if defined(__SSE2__)
    __m128d overLanes = _mm_setzero_pd();
    for (; i + 8 <= count; i += 8) {
        const __m128i low = _mm_srai_epi32(fullScaleWords4(samples + i, overLanes), 16);
        const __m128i high = _mm_srai_epi32(fullScaleWords4(samples + i + 4, overLanes), 16);
        // Every value is within 16 bits already, so the saturating pack only narrows.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(low, high));
    }
    over = _mm_movemask_pd(overLanes) != 0;
#endif
    for (; i < count; ++i) {
        over = over || beyondFullScale(samples[i]);
        out[i] = static_cast<std::int16_t>(fullScaleWord(samples[i]) >> 16);
    }
    return over;
}

bool toFloatSamples(const double* samples, float* out, std::size_t count)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4) {
        const __m128 low = _mm_cvtpd_ps(_mm_loadu_pd(samples + i));
        const __m128 high = _mm_cvtpd_ps(_mm_loadu_pd(samples + i + 2));
        _mm_storeu_ps(out + i, _mm_movelh_ps(low, high));
    }
#endif
    for (; i < count; ++i)
        out[i] = static_cast<float>(samples[i]);
    return false;
}

} // namespace korval
