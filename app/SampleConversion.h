// Interleaved double samples turned into the values a WAV, AIFF or W64 file stores, exactly as
// libsndfile's double writer turns them with clipping on and normalisation at its default.
//
// Integer samples: x is scaled by 2^31, rounded to the nearest integer (ties to even), held at
// 2^31 - 1 above and at -2^31 below, and a NaN becomes -2^31. A 24-bit file keeps the top 24 bits of
// that word and a 16-bit file its top 16, so below the word the value is rounded down, not to nearest.
// Float samples: x rounded to the nearest float, nothing held, so beyond +-1 and NaN pass as they are.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korval {

// The 32-bit word above for count samples, for a 24-bit file (whose writer keeps its top 24 bits).
// True when some |x| > 1, which the file cannot hold; NaN is not counted.
bool toFullScaleWords(const double* samples, std::int32_t* out, std::size_t count);

// The top 16 bits of that word: the 16-bit sample. True as above.
bool toInt16Samples(const double* samples, std::int16_t* out, std::size_t count);

// The nearest float. False: a float file holds every value.
bool toFloatSamples(const double* samples, float* out, std::size_t count);

} // namespace korval
