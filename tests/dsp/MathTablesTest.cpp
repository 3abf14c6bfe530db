// The engine's tables are filled from the build-time values, so no target's maths library reaches them.
#include "dsp/MathTables.h"
#include "dsp/ExpTable.h"
#include "dsp/TrigTable.h"
#include "dsp/WaveTable.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

namespace {

using namespace korval;
using namespace korval::math::tables;

TEST(MathTables, SineAndCosineTableHoldTheBuildTimeValues)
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

TEST(MathTables, PureSineWaveTableHoldsTheBuildTimeValues)
{
    WaveTable table;
    ASSERT_TRUE(table.allocate(static_cast<std::uint32_t>(kAngleSteps)));
    table.fillSine();
    for (std::size_t i = 0; i < static_cast<std::size_t>(kAngleSteps); ++i) {
        ASSERT_EQ(table.entries<float>()[i], static_cast<float>(kSineOfSingleStep[i])) << i;
        ASSERT_EQ(table.entries<double>()[i], kSineOfDoubleStep[i]) << i;
    }
}

TEST(MathTables, PowerTableHoldsTheBuildTimeValues)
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

} // namespace
