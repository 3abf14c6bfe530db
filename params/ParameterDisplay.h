// The text a host shows for a parameter's raw value: eight characters at most, fraction cut, never rounded.
#pragma once

#include "dsp/LaneSet.h"

#include "params/HostText.h"

#include <array>

namespace korval {
KORVAL_LANES_BEGIN

// Room for kParameterTextLimit characters and the terminator.
using ParameterText = std::array<char, kParameterTextLimit + 1>;

// Formats value as decimal text of at most 8 characters, zero-filled to 9 bytes:
// "Huge!" above 99999999 or below -9999999 (infinities included), "NaN" for not-a-number, otherwise
// an optional "-", the integer digits (at most 7, or 6 after a sign; leading digits beyond those are
// dropped), "." and as many fraction digits as fit, cut after the last one shown.
ParameterText formatParameterValue(float value);

KORVAL_LANES_END
} // namespace korval
