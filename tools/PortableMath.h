// Maths for the recording generator that gives the same bits on every machine: only additions,
// multiplications and divisions (each correctly rounded by IEEE 754), a fixed pseudo-random source,
// and sine and exponential as fixed polynomials instead of the platform's maths library.
#pragma once

#include <cstdint>

namespace korval::recordings {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 6.28318530717958647692;

// Nearest integer, halves away from zero; |x| must stay below 2^62.
inline std::int64_t roundToInteger(double x)
{
    return x >= 0.0 ? static_cast<std::int64_t>(x + 0.5) : -static_cast<std::int64_t>(0.5 - x);
}

// sin(x): reduced to -pi..pi, folded to -pi/2..pi/2, then the Taylor series to x^25 (error below 1e-15).
inline double portableSine(double x)
{
    x -= kTwoPi * static_cast<double>(roundToInteger(x / kTwoPi));
    if (x > kPi / 2.0)
        x = kPi - x;
    else if (x < -kPi / 2.0)
        x = -kPi - x;
    const double square = x * x;
    double term = x;
    double sum = x;
    for (int n = 1; n <= 12; ++n) {
        term = -term * square / static_cast<double>((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

inline double portableCosine(double x)
{
    return portableSine(x + kPi / 2.0);
}

// e^x for |x| up to a few hundred: x = k ln 2 + r with |r| <= ln 2 / 2 (ln 2 in two parts, so r is
// formed almost exactly), the Taylor series of e^r to r^20, then k exact doublings or halvings.
inline double portableExponential(double x)
{
    constexpr double kLn2High = 0.693147180369123816490;
    constexpr double kLn2Low = 1.90821492927058770002e-10;
    const std::int64_t k = roundToInteger(x / (kLn2High + kLn2Low));
    const double r = (x - static_cast<double>(k) * kLn2High) - static_cast<double>(k) * kLn2Low;
    double term = 1.0;
    double sum = 1.0;
    for (int n = 1; n <= 20; ++n) {
        term = term * r / static_cast<double>(n);
        sum += term;
    }
    for (std::int64_t i = 0; i < k; ++i)
        sum *= 2.0;
    for (std::int64_t i = 0; i > k; --i)
        sum *= 0.5;
    return sum;
}

// ln(x) for x > 0: x = 2^m * r with r in [1, 2), ln r = 2 atanh((r - 1) / (r + 1)) summed to z^41
// (|z| <= 1/3, so the series has long converged).
inline double portableLogarithm(double x)
{
    constexpr double kLn2 = 0.693147180559945309417;
    int exponent = 0;
    while (x >= 2.0) {
        x *= 0.5;
        ++exponent;
    }
    while (x < 1.0) {
        x *= 2.0;
        --exponent;
    }
    const double z = (x - 1.0) / (x + 1.0);
    const double square = z * z;
    double power = z;
    double sum = 0.0;
    for (int k = 0; k <= 20; ++k) {
        sum += power / static_cast<double>(2 * k + 1);
        power *= square;
    }
    return static_cast<double>(exponent) * kLn2 + 2.0 * sum;
}

// The factor per sample of an exponential decay with time constant seconds at rate Hz.
inline double decayPerSample(double seconds, double rate)
{
    return portableExponential(-1.0 / (seconds * rate));
}

// Fixed 64-bit generator (a Weyl sequence through a bit mixer): the same sequence everywhere.
class PortableRandom {
public:
    explicit PortableRandom(std::uint64_t seed) : state(seed) {}

    std::uint64_t next()
    {
        state += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Uniform in [0, 1), 53 bits.
    double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    // Uniform in [-1, 1).
    double bipolar() { return 2.0 * unit() - 1.0; }
    // Uniform in [low, high).
    double between(double low, double high) { return low + (high - low) * unit(); }

private:
    std::uint64_t state = 0;
};

} // namespace korval::recordings
