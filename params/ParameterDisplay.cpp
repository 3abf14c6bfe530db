// Decimal text of a parameter's raw value, formed digit by digit so no library rounding is involved.
#include "params/ParameterDisplay.h"

#include "dsp/LaneSet.h"

#include <cmath>
#include <cstdint>

namespace korval {
KORVAL_LANES_BEGIN

ParameterText formatParameterValue(float value)
{
    ParameterText text{};
    const auto wide = static_cast<double>(value);
    if (std::isnan(wide)) {
        copyText(text.data(), "NaN", kParameterTextLimit);
        return text;
    }
    if (wide > 99999999.0 || wide < -9999999.0) {
        copyText(text.data(), "Huge!", kParameterTextLimit);
        return text;
    }

    std::size_t length = 0;
    const bool negative = wide < 0.0;
    if (negative)
        text[length++] = '-';

    // Both parts are exact in double precision: a float has at most 24 significant bits.
    const double magnitude = std::fabs(wide);
    const double integerPart = std::floor(magnitude);
    const double fraction = magnitude - integerPart;

    // Integer digits, least significant first; only the last 7 (6 after a sign) are kept.
    const std::size_t maxIntegerDigits = negative ? 6 : 7;
    auto integer = static_cast<std::uint64_t>(integerPart);
    std::array<char, 10> digits{};
    std::size_t digitCount = 0;
    do {
        digits[digitCount++] = static_cast<char>('0' + integer % 10);
        integer /= 10;
    } while (integer != 0 && digitCount < digits.size());
    if (digitCount > maxIntegerDigits)
        digitCount = maxIntegerDigits;
    while (digitCount > 0)
        text[length++] = digits[--digitCount];
    text[length++] = '.';

    // The first k fraction digits: floor(fraction * 10^k), leading zeros kept. fraction * 10^k stays
    // below 10^k because a float's fraction is at most 1 - 2^-24.
    const std::size_t fractionDigits = kParameterTextLimit - length;
    double scale = 1.0;
    for (std::size_t k = 0; k < fractionDigits; ++k)
        scale *= 10.0;
    auto fractionValue = static_cast<std::uint64_t>(std::floor(fraction * scale));
    for (std::size_t k = fractionDigits; k > 0; --k) {
        text[length + k - 1] = static_cast<char>('0' + fractionValue % 10);
        fractionValue /= 10;
    }
    return text;
}

KORVAL_LANES_END
} // namespace korval
