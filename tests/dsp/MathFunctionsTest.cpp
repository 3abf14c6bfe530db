// The platform-independent transcendental functions: build-time values at the tables' arguments, our
// own routines elsewhere, held against the build machine's maths library.
#include "dsp/MathFunctions.h"
#include "dsp/MathTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

using namespace korval;

// Distance in units in the last place between two finite doubles of the same sign or near zero.
std::int64_t ulpDistance(double a, double b)
{
    // Maps a double's bits to an integer that rises with its value, so neighbouring doubles are 1
    // apart.
    const auto ordered = [](double x) {
        std::int64_t bits = 0;
        std::memcpy(&bits, &x, sizeof bits);
        // Negative doubles have bit patterns that grow as the value falls, so they are mirrored.
        // The bits of -0 equal the minimum and map to 0, the same as +0, and the smallest negative
        // value maps to -1.
        return bits < 0 ? std::numeric_limits<std::int64_t>::min() - bits : bits;
    };
    const std::int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}

TEST(MathFunctions, TableAnglesGiveTheBuildMachineValuesExactly)
{
    using namespace math::tables;
    for (const double step : {kSingleAngleStep, kDoubleAngleStep}) {
        for (std::int32_t i = 0; i <= kAngleSteps; ++i) {
            // Formed as index times step, since exact results are promised only for arguments that
            // match the tables' bit for bit.
            const double angle = static_cast<double>(i) * step;
            ASSERT_EQ(math::sin(angle), std::sin(angle)) << "i " << i << " step " << step;
            ASSERT_EQ(math::cos(angle), std::cos(angle)) << "i " << i << " step " << step;
        }
    }
}

TEST(MathFunctions, PowerTableExponentsGiveTheBuildMachineValuesExactly)
{
    using namespace math::tables;
    for (std::int32_t k = -kExpSteps; k <= kExpSteps; ++k) {
        // 8 / 4096 is 1/512, a power of two, so the product is exact: k = 768 gives 1.5 with no
        // rounding.
        const double exponent = static_cast<double>(k) * (8.0 / 4096.0);
        ASSERT_EQ(math::pow(2.0, exponent), std::pow(2.0, exponent)) << "k " << k;
    }
    // Both ends are themselves powers of two, so they can be checked without the library.
    EXPECT_EQ(math::pow(2.0, 8.0), 256.0);
    EXPECT_EQ(math::pow(2.0, -8.0), 1.0 / 256.0);
}

// One sweep: a routine and its reference, the range of arguments and the largest distance allowed
// between their results.
struct AccuracyCase {
    const char* name;
    double (*ours)(double);
    double (*reference)(double);
    double low;
    double high;
    std::int64_t maximumUlps;
};

// The standard functions are overloaded. These wrappers select the double version and give it the
// plain one-argument signature that the table's function pointers need.
double referenceSin(double x)
{
    return std::sin(x);
}
double referenceCos(double x)
{
    return std::cos(x);
}
double referenceTan(double x)
{
    return std::tan(x);
}
double referenceAtan(double x)
{
    return std::atan(x);
}
double referenceExp(double x)
{
    return std::exp(x);
}
double referenceSqrt(double x)
{
    return std::sqrt(x);
}
// pow takes two arguments, so the base is fixed here and the sweep varies the exponent.
double oursPowerOfTwo(double x)
{
    return math::pow(2.0, x);
}
double referencePowerOfTwo(double x)
{
    return std::pow(2.0, x);
}
double oursPowerOfThree(double x)
{
    return math::pow(3.0, x);
}
double referencePowerOfThree(double x)
{
    return std::pow(3.0, x);
}
// Here the base varies instead. The exponent is not a whole number, so the sweep has to stay on
// positive bases; negative ones would give NaN.
double oursPowerOfArgument(double x)
{
    return math::pow(x, 2.5);
}
double referencePowerOfArgument(double x)
{
    return std::pow(x, 2.5);
}

// Sweeps off the tables' arguments. Elsewhere the results may differ from the reference library by
// rounding, within the stated units in the last place, the same on every platform.
const AccuracyCase kAccuracyCases[] = {
    {"sin", math::sin, referenceSin, -20.0, 20.0, 1},
    {"cos", math::cos, referenceCos, -20.0, 20.0, 1},
    {"tan", math::tan, referenceTan, -1.5, 1.5, 3},
    {"atan small", math::atan, referenceAtan, -0.5, 0.5, 1},
    {"atan", math::atan, referenceAtan, -30.0, 30.0, 1},
    {"exp", math::exp, referenceExp, -700.0, 700.0, 1},
    {"pow 2", oursPowerOfTwo, referencePowerOfTwo, -1000.0, 1000.0, 1},
    {"pow 3", oursPowerOfThree, referencePowerOfThree, -30.0, 30.0, 1},
    {"pow x^2.5", oursPowerOfArgument, referencePowerOfArgument, 1e-3, 1e3, 2},
    {"sqrt", math::sqrt, referenceSqrt, 0.0, 1e6, 0},
};

TEST(MathFunctions, OwnRoutinesStayWithinAnUlpOrTwoOfTheReferenceLibrary)
{
    // Both ends are included, which makes 20012 points. The number of intervals is odd, so a range
    // symmetric about 0 never lands on 0 itself: -20 to 20 passes it at about 0.001 on either
    // side.
    constexpr int kPoints = 20011;
    for (const AccuracyCase& c : kAccuracyCases) {
        std::int64_t worst = 0;
        double worstArgument = 0.0;
        for (int n = 0; n <= kPoints; ++n) {
            const double x = c.low + (c.high - c.low) * static_cast<double>(n) / static_cast<double>(kPoints);
            const double ours = c.ours(x);
            const double reference = c.reference(x);
            const std::int64_t ulps = ulpDistance(ours, reference);
            // Keeps the first argument with the largest distance, so a failure names a point that
            // can be tried again.
            if (ulps > worst) {
                worst = ulps;
                worstArgument = x;
            }
        }
        EXPECT_LE(worst, c.maximumUlps) << c.name << " worst at " << worstArgument;
    }
}

TEST(MathFunctions, SpecialValuesFollowTheUsualConventions)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN is unequal even to itself, so these results need isnan rather than a comparison.
    EXPECT_TRUE(std::isnan(math::sin(nan)));
    EXPECT_TRUE(std::isnan(math::sin(inf)));
    EXPECT_TRUE(std::isnan(math::cos(-inf)));
    EXPECT_TRUE(std::isnan(math::atan(nan)));
    EXPECT_EQ(math::atan(inf), std::atan(inf));
    EXPECT_EQ(math::atan(-inf), -std::atan(inf));
    EXPECT_EQ(math::atan(0.0), 0.0);
    EXPECT_EQ(math::exp(0.0), 1.0);
    // The largest double is near e^709.8 and the smallest positive one near e^-745, so these two
    // arguments overflow to infinity and underflow to 0.
    EXPECT_EQ(math::exp(1000.0), inf);
    EXPECT_EQ(math::exp(-1000.0), 0.0);
    EXPECT_EQ(math::pow(5.0, 0.0), 1.0);
    // A negative base is defined for whole exponents, and an odd one keeps the sign; the exponent
    // 0.5 on the next line has no real result.
    EXPECT_EQ(math::pow(-2.0, 3.0), -8.0);
    EXPECT_TRUE(std::isnan(math::pow(-2.0, 0.5)));
    EXPECT_EQ(math::pow(0.0, -1.0), inf);
    EXPECT_EQ(math::pow(0.5, inf), 0.0);
    // The smallest positive double: a result built through normal numbers alone would be lost to 0
    // here.
    EXPECT_EQ(math::pow(2.0, -1074.0), std::numeric_limits<double>::denorm_min());
    EXPECT_TRUE(std::isnan(math::sqrt(-1.0)));
    // Huge arguments still give a defined value in range.
    for (const double huge : {1e300, -1e300, 0x1p60, 1e19}) {
        // Doubles near 2^60 lie 256 apart, many full turns, so only the range is checked.
        EXPECT_LE(std::abs(math::sin(huge)), 1.0) << huge;
        EXPECT_LE(std::abs(math::cos(huge)), 1.0) << huge;
        // The tangent has no bound, so the check is only that it is a number.
        EXPECT_FALSE(std::isnan(math::tan(huge))) << huge;
    }
}

} // namespace
