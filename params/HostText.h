// The one way texts reach a host's buffer: a bounded copy that always writes the terminator.
#pragma once

#include "dsp/LaneSet.h"

#include <cstddef>

namespace korval {
KORVAL_LANES_BEGIN

// Character limits of the host's text buffers; each buffer receives limit + 1 bytes.
inline constexpr std::size_t kParameterTextLimit = 8; // parameter names, labels and displayed values
inline constexpr std::size_t kProgramNameLimit = 24;
inline constexpr std::size_t kEffectNameLimit = 32;
inline constexpr std::size_t kProductStringLimit = 64;
inline constexpr std::size_t kVendorStringLimit = 64;

// Copies at most limit characters of source into destination, fills the rest of the limit positions
// with zeros and writes a zero at position limit: exactly limit + 1 bytes are written. source is read
// only up to its terminator or limit characters, whichever comes first; a null source copies as the
// empty text. A null destination is left alone.
inline void copyText(char* destination, const char* source, std::size_t limit)
{
    if (destination == nullptr)
        return;
    std::size_t position = 0;
    if (source != nullptr) {
        for (; position < limit && source[position] != '\0'; ++position)
            destination[position] = source[position];
    }
    for (; position <= limit; ++position)
        destination[position] = '\0';
}

KORVAL_LANES_END
} // namespace korval
