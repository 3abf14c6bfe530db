// Snare drum group: the derived values of each precision.
#include "tests/voices/EngineTestSupport.h"

#include <gtest/gtest.h>

namespace korval::testing {
namespace {

TEST_F(DrumEngine, SnareConstantsOfEachPrecision)
{
    // At Tune 0.5 each frequency is its constant: 2450/9 Hz rounded to each precision, 185 and 4000 Hz.
    const SnareDrum& snare = engine->snareDrumGroup();
    EXPECT_EQ(snare.derived<float>().toneFrequency, 272.22223f);
    EXPECT_EQ(snare.derived<double>().toneFrequency, 272.22222222);
    EXPECT_EQ(snare.derived<float>().houseToneFrequency, 185.0f);
    EXPECT_EQ(snare.derived<double>().houseNoiseFrequency, 4000.0);
    // 1.2, 0.9 and 0.75 times the squared level.
    engine->setParameter(7, 1.0f);
    EXPECT_EQ(snare.derived<float>().levelHouse, 1.2f);
    EXPECT_EQ(snare.derived<double>().levelElektro, 0.9);
    EXPECT_EQ(snare.derived<double>().levelClassic, 0.75);
}

} // namespace
} // namespace korval::testing
