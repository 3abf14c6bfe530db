// Every note of every kit struck densely through the module, with the parameters swept across their
// whole range, in both precisions: the output stays finite and bounded.
#include "tests/host/HitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace korval::testing {
namespace {

template <typename T> class DensePattern : public ::testing::Test {
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(DensePattern, Precisions);

// A note every few frames cycling over 35..51 at varied velocities, for three passes with every
// parameter at 0, at 1 and at scattered values (host calls between blocks, controllers inside them).
// Both sides together stay below 50: at full master gain the loudest kit peaks near 10.
Scenario densePattern(std::int32_t program)
{
    Scenario scenario;
    scenario.setProgram(program);
    std::int32_t note = 0;
    for (std::int32_t pass = 0; pass < 3; ++pass) {
        for (std::int32_t block = 0; block < 120; ++block) {
            scenario.block(256);
            if (block == 0)
                for (std::int32_t index = 0; index < 48; ++index)
                    scenario.setParameter(index, pass == 0 ? 0.0f : (pass == 1 ? 1.0f : 0.5f));
            for (std::int32_t frame = 0; frame < 256; frame += 7) {
                scenario.noteOn(frame, 35 + note % 17, 1 + (note * 37) % 127);
                ++note;
            }
            if (pass == 2)
                scenario.controller(block % 256, 40 + (block * 11) % 47, (block * 29) % 128);
        }
    }
    return scenario;
}

TYPED_TEST(DensePattern, EveryNoteWithEveryParameterExtremeStaysFiniteAndBounded)
{
    for (std::int32_t program = 0; program < 3; ++program) {
        const auto output = renderOnFreshThread<TypeParam>(densePattern(program));
        ASSERT_FALSE(output.silent()) << programName(program);
        for (std::size_t i = 0; i < output.frames(); ++i) {
            const double left = static_cast<double>(output.left[i]);
            const double right = static_cast<double>(output.right[i]);
            ASSERT_TRUE(std::isfinite(left) && std::isfinite(right))
                << programName(program) << " frame " << i;
            ASSERT_LT(std::fabs(left) + std::fabs(right), 50.0) << programName(program) << " frame " << i;
        }
    }
}

} // namespace
} // namespace korval::testing
