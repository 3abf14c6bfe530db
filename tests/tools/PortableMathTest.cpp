/*
 * Holds the portable sine, cosine, exponential and logarithm against the standard library within
 * tight tolerances, and pins the rounding and the random sequence to exact values.
 */
#include "tools/PortableMath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace korval::recordings {
namespace {

TEST(PortableMath, SineAndCosineMatchTheLibraryOverManyTurns)
{
    for (double x = -40.0; x <= 40.0; x += 0.01234) {
        ASSERT_NEAR(portableSine(x), std::sin(x), 1e-13) << x;
        ASSERT_NEAR(portableCosine(x), std::cos(x), 1e-13) << x;
    }
}

TEST(PortableMath, ExponentialMatchesTheLibraryRelatively)
{
    // The results run from e^-60 to e^10, so the error is taken as a ratio; one absolute bound
    // could not suit both ends.
    for (double x = -60.0; x <= 10.0; x += 0.0731)
        ASSERT_NEAR(portableExponential(x) / std::exp(x), 1.0, 1e-14) << x;
    EXPECT_EQ(portableExponential(0.0), 1.0);
}

TEST(PortableMath, LogarithmMatchesTheLibrary)
{
    // The tolerance grows with the result but never falls below 1e-14, since near x = 1 the
    // logarithm itself goes to zero.
    for (double x = 1e-6; x <= 1e6; x *= 1.37)
        ASSERT_NEAR(portableLogarithm(x), std::log(x), 1e-14 * (1.0 + std::abs(std::log(x)))) << x;
    EXPECT_EQ(portableLogarithm(1.0), 0.0);
}

TEST(PortableMath, RoundingGoesToTheNearestIntegerWithHalvesAwayFromZero)
{
    const struct {
        double x;
        std::int64_t rounded;
    } cases[] = {{0.0, 0}, {0.49, 0}, {0.5, 1}, {-0.5, -1}, {-0.51, -1}, {2.5, 3}, {-2.49, -2}, {31.6, 32}};
    for (const auto& c : cases)
        EXPECT_EQ(roundToInteger(c.x), c.rounded) << c.x;
}

TEST(PortableMath, RandomSourceIsTheFixedSequenceInItsRanges)
{
    PortableRandom a(42);
    PortableRandom b(42);
    for (int i = 0; i < 1000; ++i) {
        const double u = a.unit();
        ASSERT_EQ(u, b.unit());
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
    }
    // Two equal seeds agree under any algorithm; this fixed first value notices when the algorithm
    // itself changes.
    PortableRandom first(0);
    EXPECT_EQ(first.next(), 0xE220A8397B1DCDAFull);
}

} // namespace
} // namespace korval::recordings
