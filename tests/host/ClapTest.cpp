// The clap (note 39) through the module in both precisions.
#include "tests/host/HitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace korval::testing {
namespace {

constexpr std::int32_t kClapNote = 39;
constexpr std::int32_t kClapPan = 27;
constexpr std::int32_t kClapDecay2 = 31;
constexpr std::int32_t kClapDecay3 = 32;
constexpr std::int32_t kClapFrames = 16384;

template <typename T> class ClapThroughHost : public ::testing::Test {
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(ClapThroughHost, Precisions);

// A changed final decay time leaves every sample of the bursts as it was, and a changed tail time
// every sample until the final decay has ended: the tail output holds at exactly 1 until then. So
// the first differing frame marks the end of the bursts (about 1399 frames with three bursts, 1519
// with four) or of the final decay (3355 frames more at velocity 127; in the House kit 1933 at
// velocity 1).
TYPED_TEST(ClapThroughHost, BurstsFinalDecayAndTailFollowEachOther)
{
    using T = TypeParam;
    struct Case {
        std::int32_t program;
        std::int32_t velocity;
        std::int32_t changed; // Decay2 or Decay3, set to 0.2 instead of 0.5
        double expectedFrames;
    };
    const std::vector<Case> cases = {
        {0, 127, kClapDecay2, 1399.0}, {0, 127, kClapDecay3, 4754.0}, {0, 1, kClapDecay3, 3332.0},
        {1, 127, kClapDecay2, 1519.0}, {1, 127, kClapDecay3, 4874.0}, {1, 1, kClapDecay3, 4874.0},
        {2, 127, kClapDecay2, 1519.0}, {2, 127, kClapDecay3, 4874.0}, {2, 1, kClapDecay3, 4874.0}};
    for (const Case& c : cases) {
        const auto reference = renderHit<T>(c.program, {}, kClapNote, c.velocity, kClapFrames);
        const auto changed = renderHit<T>(c.program, {{c.changed, 0.2f}}, kClapNote, c.velocity, kClapFrames);
        const SoundExtent extent = soundExtent(reference);
        ASSERT_TRUE(extent.sounded());
        const std::ptrdiff_t apart = firstDifference(reference, changed);
        EXPECT_NEAR(static_cast<double>(apart - extent.first), c.expectedFrames, 4.0)
            << programName(c.program) << " velocity " << c.velocity << " index " << c.changed;
    }
}

// The clap sounds from the note to the end of its tail (about 13850 frames at the defaults) and then
// falls back to exact zeros, although it runs every frame.
TYPED_TEST(ClapThroughHost, ClapEndsInExactZerosAfterItsTail)
{
    const double frames[] = {13854.0, 13974.0, 13974.0};
    for (std::int32_t program = 0; program < 3; ++program) {
        const auto output = renderHit<TypeParam>(program, {}, kClapNote, 127, 2 * kClapFrames);
        const SoundExtent extent = soundExtent(output);
        ASSERT_TRUE(extent.sounded()) << programName(program);
        // The filters ring on after the tail output reaches 0 until their feedback is flushed.
        EXPECT_GE(static_cast<double>(extent.frames()), frames[program] - 10.0) << programName(program);
        EXPECT_LE(static_cast<double>(extent.frames()), frames[program] + 1000.0) << programName(program);
    }
}

// The tail follows the velocity v, the body its square: in the Elektro and Classic kits (where the
// envelope does not depend on velocity) every sample is a v + b v^2, so hits at two velocities
// predict a third, and once the body has ended the sound scales with v alone.
TYPED_TEST(ClapThroughHost, TailFollowsVelocityAndBodyItsSquare)
{
    using T = TypeParam;
    const double tolerance = std::is_same_v<T, float> ? 2e-5 : 1e-9;
    for (std::int32_t program : {1, 2}) {
        std::vector<Rendering<T>> hits;
        for (std::int32_t velocity : {40, 80, 127})
            hits.push_back(renderHit<T>(program, {}, kClapNote, velocity, kClapFrames));
        const double v1 = 40.0 / 127.0, v2 = 80.0 / 127.0, v3 = 1.0;
        const double peak = peakOf(hits[2]);
        ASSERT_GT(peak, 0.01) << programName(program);
        for (std::size_t i = 0; i < hits[0].frames(); ++i) {
            const double y1 = static_cast<double>(hits[0].left[i]);
            const double y2 = static_cast<double>(hits[1].left[i]);
            const double b = (y2 / v2 - y1 / v1) / (v2 - v1);
            const double a = y1 / v1 - b * v1;
            ASSERT_NEAR(static_cast<double>(hits[2].left[i]), a * v3 + b * v3 * v3, tolerance * peak)
                << programName(program) << " frame " << i;
        }
        // Well after the final decay only the tail remains.
        for (std::size_t i = 6000; i < 9000; ++i)
            ASSERT_NEAR(static_cast<double>(hits[0].left[i]), static_cast<double>(hits[2].left[i]) * v1,
                        tolerance * peak)
                << programName(program) << " frame " << i;
    }
}

TYPED_TEST(ClapThroughHost, PanSplitsTheSoundBetweenTheSides)
{
    for (std::int32_t program = 0; program < 3; ++program)
        ASSERT_NO_FATAL_FAILURE(
            expectPanSplitsTheSound<TypeParam>(program, kClapPan, kClapNote, 4096, programName(program)));
}

} // namespace
} // namespace korval::testing
