// The engine's tables are filled from the committed values, so no machine's maths library reaches them,
// and the committed values are what their names say.
#include "dsp/MathTables.h"
#include "dsp/ExpTable.h"
#include "dsp/TrigTable.h"
#include "dsp/WaveTable.h"
#include "tools/PortableMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

using namespace korval;
using namespace korval::math::tables;

TEST(MathTables, SineAndCosineTableHoldTheCommittedValues)
{
    TrigTable table;
    ASSERT_TRUE(table.build(static_cast<std::uint32_t>(kAngleSteps)));
    for (std::size_t i = 0; i <= static_cast<std::size_t>(kAngleSteps); ++i) {
        ASSERT_EQ(table.sine<float>()[i], static_cast<float>(kSineOfSingleStep[i])) << i;
        ASSERT_EQ(table.cosine<float>()[i], static_cast<float>(kCosineOfSingleStep[i])) << i;
        ASSERT_EQ(table.sine<double>()[i], kSineOfDoubleStep[i]) << i;
        ASSERT_EQ(table.cosine<double>()[i], kCosineOfDoubleStep[i]) << i;
    }
}

TEST(MathTables, PureSineWaveTableHoldsTheCommittedValues)
{
    WaveTable table;
    ASSERT_TRUE(table.allocate(static_cast<std::uint32_t>(kAngleSteps)));
    table.fillSine();
    for (std::size_t i = 0; i < static_cast<std::size_t>(kAngleSteps); ++i) {
        ASSERT_EQ(table.entries<float>()[i], static_cast<float>(kSineOfSingleStep[i])) << i;
        ASSERT_EQ(table.entries<double>()[i], kSineOfDoubleStep[i]) << i;
    }
}

TEST(MathTables, PowerTableHoldsTheCommittedValues)
{
    ExpTable table;
    ASSERT_TRUE(table.build(static_cast<std::uint32_t>(kExpOctaves),
                            static_cast<std::uint32_t>(kExpPointsPerOctave)));
    // Entries 0..2M are 2^((n - M) / 512); entry 2M + 1 is the guard.
    for (std::int32_t n = 0; n <= 2 * kExpSteps; ++n) {
        const auto i = static_cast<std::size_t>(n);
        ASSERT_EQ(table.entries<double>()[i], kPowersOfTwo[i]) << n;
        ASSERT_EQ(table.entries<float>()[i], static_cast<float>(kPowersOfTwo[i])) << n;
    }
}

// Our own series (the same on every machine) against the committed literals: a value edited or
// damaged beyond its last bits shows here, whatever this machine's maths library gives.
TEST(MathTables, CommittedValuesAreTheirFunctionsToTheLastBits)
{
    using recordings::portableCosine;
    using recordings::portableExponential;
    using recordings::portableSine;
    const struct {
        const double* sine;
        const double* cosine;
        double step;
    } angleTables[] = {{kSineOfSingleStep, kCosineOfSingleStep, kSingleAngleStep},
                       {kSineOfDoubleStep, kCosineOfDoubleStep, kDoubleAngleStep}};
    for (const auto& table : angleTables) {
        for (std::int32_t i = 0; i <= kAngleSteps; ++i) {
            const double angle = static_cast<double>(i) * table.step;
            ASSERT_NEAR(table.sine[i], portableSine(angle), 1e-15) << i;
            ASSERT_NEAR(table.cosine[i], portableCosine(angle), 1e-15) << i;
        }
    }
    // 2^(k / 512) as 2^q times 2^(r / 512) with 0 <= r < 512, so the series sees a small argument.
    constexpr double kLn2 = 0.693147180559945309417;
    for (std::int32_t k = -kExpSteps; k <= kExpSteps; ++k) {
        const std::int32_t q = (k + kExpSteps) / kExpPointsPerOctave - kExpOctaves;
        const std::int32_t r = k - q * kExpPointsPerOctave;
        const double expected = std::ldexp(portableExponential(kLn2 * r / kExpPointsPerOctave), q);
        ASSERT_NEAR(kPowersOfTwo[k + kExpSteps] / expected, 1.0, 1e-15) << k;
    }
}

} // namespace
