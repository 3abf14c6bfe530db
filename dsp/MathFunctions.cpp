// Platform-independent transcendental functions: build-time values for the tables' arguments, our own
// series for every other argument, all in double-precision basic arithmetic.
#include "dsp/MathFunctions.h"

#include "dsp/LaneSet.h"

#include "dsp/MathTables.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace korval::math {
KORVAL_LANES_BEGIN

namespace {

using namespace tables;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// pi/2 in three parts: the first two have 33 significant bits, so k times them is exact for |k| < 2^20
// and the reduction x - k pi/2 loses nothing to cancellation for the arguments set-up code passes.
constexpr double kHalfPi1 = 0x1.921fb544p+0;
constexpr double kHalfPi2 = 0x1.0b4611a6p-34;
constexpr double kHalfPi3 = 0x1.3198a2e037073p-69;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
// pi/2 as a double and the part of it a double cannot hold.
constexpr double kHalfPi = 0x1.921fb54442d18p+0;
constexpr double kHalfPiTail = 0x1.1a62633145c07p-54;

// ln 2 in two parts: the first has 29 significant bits, so n times it is exact for every exponent.
constexpr double kLn2High = 0x1.62e42ffp-1;
constexpr double kLn2Low = -0x1.718432a1b0e26p-35;
constexpr double kLog2OfE = 0x1.71547652b82fep+0;
constexpr double kLog2OfETail = 0x1.777d0ffda0d24p-56;
constexpr double kSqrtHalf = 0x1.6a09e667f3bcdp-1;

bool isNaN(double x)
{
    return !(x == x);
}

double absolute(double x)
{
    return x < 0.0 ? -x : x;
}

// Nearest integer, halves away from zero, for |x| < 2^30 (callers check the range).
std::int32_t nearestInteger(double x)
{
    return static_cast<std::int32_t>(x < 0.0 ? x - 0.5 : x + 0.5);
}

// 2^n for -1022 <= n <= 1023, built from its bits.
double powerOfTwo(std::int32_t n)
{
    const auto bits = static_cast<std::uint64_t>(n + 1023) << 52;
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// x times 2^n for any n, exact unless the result leaves the normal range.
double scaleByPowerOfTwo(double x, std::int32_t n)
{
    while (n > 1023) {
        x *= powerOfTwo(1023);
        n -= 1023;
    }
    while (n < -1022) {
        x *= powerOfTwo(-1022);
        n += 1022;
    }
    return x * powerOfTwo(n);
}

// Taylor coefficients 1 / n! for n = 0..19; n! is exact in double for n <= 18, so those quotients are
// correctly rounded.
constexpr std::array<double, 20> kInverseFactorials = [] {
    std::array<double, 20> inverses{};
    double factorial = 1.0;
    for (std::size_t n = 0; n < inverses.size(); ++n) {
        if (n > 1)
            factorial *= static_cast<double>(n);
        inverses[n] = 1.0 / factorial;
    }
    return inverses;
}();

// The coefficient of x^n in the sine (odd n) or cosine (even n) series: +-1/n!, alternating.
constexpr double trigonometricCoefficient(std::size_t n)
{
    return (n / 2) % 2 == 1 ? -kInverseFactorials[n] : kInverseFactorials[n];
}

// sin r and cos r for |r| <= pi/4 (a little more is harmless). The series are cut where the next term
// falls below 2^-60 of the result.
double sineOfReduced(double r)
{
    const double r2 = r * r;
    double p = trigonometricCoefficient(19);
    for (std::size_t n = 17; n >= 3; n -= 2)
        p = trigonometricCoefficient(n) + r2 * p;
    return r + r * r2 * p;
}

double cosineOfReduced(double r)
{
    const double r2 = r * r;
    double p = trigonometricCoefficient(18);
    for (std::size_t n = 16; n >= 4; n -= 2)
        p = trigonometricCoefficient(n) + r2 * p;
    // 1 - r^2/2 + r^4 p: the small terms are summed first, then added to 1.
    return 1.0 + (r2 * r2 * p - 0.5 * r2);
}

// x = k pi/2 + r with |r| <= pi/4 (approximately); returns r and the quadrant k mod 4.
double reduceToQuadrant(double x, std::int32_t& quadrant)
{
    const std::int32_t k = nearestInteger(x * kTwoOverPi);
    const double kd = static_cast<double>(k);
    quadrant = k & 3;
    return ((x - kd * kHalfPi1) - kd * kHalfPi2) - kd * kHalfPi3;
}

// Arguments beyond this are outside what set-up code passes and would make the reduction inexact;
// they are brought near zero by whole turns first (deterministic, if less accurate).
constexpr double kReductionLimit = 0x1p19;

double foldLargeArgument(double x)
{
    const double turns = x * (kTwoOverPi * 0.25);
    // From 2^52 on every double is a whole number already.
    const double whole =
        absolute(turns) >= 0x1p52 ? turns : static_cast<double>(static_cast<std::int64_t>(turns));
    return x - whole * (4.0 * kHalfPi);
}

// Each fold leaves at most about 2^-52 of the magnitude, so a handful of folds bring any finite
// argument below the limit.
double bringNearZero(double x)
{
    for (int fold = 0; fold < 32 && absolute(x) > kReductionLimit; ++fold)
        x = foldLargeArgument(x);
    return absolute(x) > kReductionLimit ? 0.0 : x;
}

// Index of x among the tables' angles i x step, or -1 when x is not one of them.
std::int32_t tabulatedAngle(double x, double step)
{
    if (!(x >= 0.0) || x > static_cast<double>(kAngleSteps) * step)
        return -1;
    const std::int32_t i = nearestInteger(x / step);
    return static_cast<double>(i) * step == x ? i : -1;
}

double ownSine(double x)
{
    if (isNaN(x) || absolute(x) == kInfinity)
        return kNaN;
    x = bringNearZero(x);
    std::int32_t quadrant = 0;
    const double r = reduceToQuadrant(x, quadrant);
    switch (quadrant) {
    case 0:
        return sineOfReduced(r);
    case 1:
        return cosineOfReduced(r);
    case 2:
        return -sineOfReduced(r);
    default:
        return -cosineOfReduced(r);
    }
}

double ownCosine(double x)
{
    if (isNaN(x) || absolute(x) == kInfinity)
        return kNaN;
    x = bringNearZero(x);
    std::int32_t quadrant = 0;
    const double r = reduceToQuadrant(x, quadrant);
    switch (quadrant) {
    case 0:
        return cosineOfReduced(r);
    case 1:
        return -sineOfReduced(r);
    case 2:
        return -cosineOfReduced(r);
    default:
        return sineOfReduced(r);
    }
}

// atan t for |t| <= 7/16: t - t^3/3 + t^5/5 - ..., cut where t^(2n+1)/(2n+1) < 2^-60 t.
double arctangentOfReduced(double t)
{
    const double t2 = t * t;
    double p = 0.0;
    for (int n = 27; n >= 1; --n)
        p = (n % 2 == 1 ? -1.0 : 1.0) / static_cast<double>(2 * n + 1) + t2 * p;
    return t + t * t2 * p;
}

// e^r for |r| <= ln(2)/2: Taylor series to r^17/17!.
double exponentialOfReduced(double r)
{
    double p = kInverseFactorials[17];
    for (std::size_t n = 16; n >= 2; --n)
        p = kInverseFactorials[n] + r * p;
    return 1.0 + (r + r * r * p);
}

// 2^(s + e) for a sum given in two parts, |e| tiny against s: the whole number nearest to s is split
// off exactly, the rest goes through the exponential series.
double powerOfTwoOfSum(double s, double e)
{
    if (s > 1100.0)
        return kInfinity;
    if (s < -1100.0)
        return 0.0;
    const std::int32_t n = nearestInteger(s);
    const double f = (s - static_cast<double>(n)) + e; // s - n is exact; |f| <= 1/2 and a little
    const double r = f * kLn2High + f * kLn2Low;
    return scaleByPowerOfTwo(exponentialOfReduced(r), n);
}

// a + b = s + error exactly (error returned through the reference).
double twoSum(double a, double b, double& error)
{
    const double s = a + b;
    const double bVirtual = s - a;
    error = (a - (s - bVirtual)) + (b - bVirtual);
    return s;
}

// a * b = p + error exactly, by splitting both factors into halves of 26 bits (|a|, |b| < 2^995).
double twoProduct(double a, double b, double& error)
{
    const auto split = [](double x, double& high, double& low) {
        const double c = 134217729.0 * x; // 2^27 + 1
        high = c - (c - x);
        low = x - high;
    };
    double aHigh = 0.0, aLow = 0.0, bHigh = 0.0, bLow = 0.0;
    split(a, aHigh, aLow);
    split(b, bHigh, bLow);
    const double p = a * b;
    error = ((aHigh * bHigh - p) + aHigh * bLow + aLow * bHigh) + aLow * bLow;
    return p;
}

// Splits a positive finite x into m 2^exponent with m in [sqrt(1/2), sqrt(2)).
double splitMantissa(double x, std::int32_t& exponent)
{
    exponent = 0;
    // Bring subnormals into the normal range first.
    if (x < 0x1p-1022) {
        x *= 0x1p54;
        exponent -= 54;
    }
    std::uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    exponent += static_cast<std::int32_t>((bits >> 52) & 0x7FF) - 1022;
    bits = (bits & 0x000FFFFFFFFFFFFFull) | 0x3FE0000000000000ull; // mantissa in [0.5, 1)
    double m = 0.0;
    std::memcpy(&m, &bits, sizeof m);
    if (m < kSqrtHalf) {
        m *= 2.0;
        --exponent;
    }
    return m;
}

// log2 m for m in [sqrt(1/2), sqrt(2)), as high + low: 2 atanh s / ln 2 with s = (m - 1) / (m + 1),
// |s| <= 0.172. The quotient s and the final scaling carry their rounding errors in the low part.
double binaryLogarithmOfMantissa(double m, double& low)
{
    const double f = m - 1.0; // exact
    const double d = m + 1.0;
    const double sHigh = f / d;
    double productError = 0.0;
    const double product = twoProduct(sHigh, d, productError);
    const double sLow = ((f - product) - productError) / d;
    const double s2 = sHigh * sHigh;
    double p = 0.0;
    for (int n = 14; n >= 1; --n)
        p = 1.0 / static_cast<double>(2 * n + 1) + s2 * p;
    // ln m = logHigh + logLow with logHigh = 2 sHigh exact.
    const double logHigh = 2.0 * sHigh;
    const double logLow = 2.0 * sLow + 2.0 * sHigh * s2 * p;
    double scaleError = 0.0;
    const double high = twoProduct(logHigh, kLog2OfE, scaleError);
    low = scaleError + (logHigh * kLog2OfETail + logLow * kLog2OfE);
    return high;
}

// x^y for positive finite x and finite y, as 2^(y log2 x) with y log2 x = y e + y log2 m carried in
// two parts, so that neither the exponent e nor a large y makes the result lose accuracy.
double positivePower(double x, double y)
{
    std::int32_t exponent = 0;
    const double m = splitMantissa(x, exponent);
    double logLow = 0.0;
    const double logHigh = binaryLogarithmOfMantissa(m, logLow); // |.| <= 1/2
    const double e = static_cast<double>(exponent);
    const double estimate = y * (e + logHigh);
    if (estimate > 1100.0 || estimate < -1100.0)
        return powerOfTwoOfSum(estimate, 0.0);
    double exponentError = 0.0;
    const double exponentPart = twoProduct(y, e, exponentError);
    double mantissaError = 0.0;
    const double mantissaPart = twoProduct(y, logHigh, mantissaError);
    double sumError = 0.0;
    const double sum = twoSum(exponentPart, mantissaPart, sumError);
    return powerOfTwoOfSum(sum, sumError + (exponentError + (mantissaError + y * logLow)));
}

bool isOddInteger(double y)
{
    if (absolute(y) >= 0x1p53)
        return false;
    const auto whole = static_cast<std::int64_t>(y);
    return static_cast<double>(whole) == y && (whole & 1) != 0;
}

bool isInteger(double y)
{
    if (absolute(y) >= 0x1p52)
        return true;
    return static_cast<double>(static_cast<std::int64_t>(y)) == y;
}

} // namespace

double sin(double x)
{
    if (const std::int32_t i = tabulatedAngle(x, kSingleAngleStep); i >= 0)
        return kSineOfSingleStep[i];
    if (const std::int32_t i = tabulatedAngle(x, kDoubleAngleStep); i >= 0)
        return kSineOfDoubleStep[i];
    return ownSine(x);
}

double cos(double x)
{
    if (const std::int32_t i = tabulatedAngle(x, kSingleAngleStep); i >= 0)
        return kCosineOfSingleStep[i];
    if (const std::int32_t i = tabulatedAngle(x, kDoubleAngleStep); i >= 0)
        return kCosineOfDoubleStep[i];
    return ownCosine(x);
}

double tan(double x)
{
    if (isNaN(x) || absolute(x) == kInfinity)
        return kNaN;
    x = bringNearZero(x);
    std::int32_t quadrant = 0;
    const double r = reduceToQuadrant(x, quadrant);
    const double s = sineOfReduced(r);
    const double c = cosineOfReduced(r);
    return (quadrant & 1) == 0 ? s / c : -c / s;
}

double atan(double x)
{
    if (isNaN(x))
        return x;
    const bool negative = x < 0.0;
    const double a = absolute(x);
    double result = 0.0;
    if (a < 7.0 / 16.0) {
        result = arctangentOfReduced(a);
    } else if (a >= 39.0 / 16.0) {
        // atan a = pi/2 - atan(1/a).
        result = a == kInfinity ? kHalfPi : kHalfPi + (kHalfPiTail - arctangentOfReduced(1.0 / a));
    } else {
        // atan a = atan c + atan((a - c) / (1 + a c)) for the nearest of c = 1/2, 1, 3/2, whose
        // arctangents are given in two parts.
        double c = 0.0, high = 0.0, low = 0.0;
        if (a < 11.0 / 16.0) {
            c = 0.5;
            high = 0x1.dac670561bb4fp-2;
            low = 0x1.a2b7f222f65e2p-56;
        } else if (a < 19.0 / 16.0) {
            c = 1.0;
            high = 0x1.921fb54442d18p-1;
            low = 0x1.1a62633145c07p-55;
        } else {
            c = 1.5;
            high = 0x1.f730bd281f69bp-1;
            low = 0x1.007887af0cbbdp-56;
        }
        result = high + (low + arctangentOfReduced((a - c) / (1.0 + a * c)));
    }
    return negative ? -result : result;
}

double exp(double x)
{
    if (isNaN(x))
        return x;
    if (x > 709.8)
        return kInfinity;
    if (x < -745.2)
        return 0.0;
    const std::int32_t n = nearestInteger(x * kLog2OfE);
    const double nd = static_cast<double>(n);
    const double r = (x - nd * kLn2High) - nd * kLn2Low;
    return scaleByPowerOfTwo(exponentialOfReduced(r), n);
}

double pow(double x, double y)
{
    if (y == 0.0)
        return 1.0;
    if (isNaN(x) || isNaN(y))
        return kNaN;
    if (x == 2.0) {
        // The power table's exponents k / 512 get the build-time values.
        const double scaled = y * static_cast<double>(kExpPointsPerOctave);
        if (absolute(scaled) <= static_cast<double>(kExpSteps)) {
            const std::int32_t k = nearestInteger(scaled);
            if (static_cast<double>(k) == scaled)
                return kPowersOfTwo[k + kExpSteps];
        }
    }
    if (x == 1.0)
        return 1.0;
    if (absolute(y) == kInfinity) {
        const double a = absolute(x);
        if (a == 1.0)
            return 1.0;
        return (a > 1.0) == (y > 0.0) ? kInfinity : 0.0;
    }
    if (x == 0.0) {
        const bool odd = isOddInteger(y);
        if (y > 0.0)
            return odd ? x : 0.0;
        return odd && (1.0 / x) < 0.0 ? -kInfinity : kInfinity;
    }
    double sign = 1.0;
    if (x < 0.0) {
        if (!isInteger(y))
            return kNaN;
        sign = isOddInteger(y) ? -1.0 : 1.0;
        x = -x;
    }
    if (x == kInfinity)
        return sign * (y > 0.0 ? kInfinity : 0.0);
    return sign * positivePower(x, y);
}

double sqrt(double x)
{
    return __builtin_sqrt(x);
}

KORVAL_LANES_END
} // namespace korval::math
