// Note 37 through the module in both precisions: the House rimshot, the Elektro cowbell and the
// Classic scratch.
#include "tests/host/HitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace korval::testing {
namespace {

constexpr std::int32_t kRimNote = 37;
constexpr std::int32_t kRimLevel = 24;
constexpr std::int32_t kRimPan = 25;

template <typename T> class RimshotThroughHost : public ::testing::Test {
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(RimshotThroughHost, Precisions);

// At Level 0.5 the rimshot lasts about 11 ms, the cowbell about 143 ms and the scratch about 30 ms,
// each cut the frame its gating envelope reaches 0.
TYPED_TEST(RimshotThroughHost, EachKitsInstrumentLastsAsLongAsItsGatingEnvelope)
{
    const double milliseconds[] = {10.8, 143.5, 29.9};
    for (std::int32_t program = 0; program < 3; ++program) {
        const auto output = renderHit<TypeParam>(program, {}, kRimNote, 127, 8192);
        const SoundExtent extent = soundExtent(output);
        ASSERT_TRUE(extent.sounded()) << programName(program);
        EXPECT_LT(extent.first, 64) << programName(program) << ": the note delay is at most 1.4 ms";
        EXPECT_NEAR(extent.milliseconds(), milliseconds[program], 0.15) << programName(program);
    }
}

// Elektro and Classic follow the squared velocity: velocity 64 gives (64/127)^2, about 0.254, of the
// same hit at 127 in every sample.
TYPED_TEST(RimshotThroughHost, CowbellAndScratchFollowTheSquaredVelocity)
{
    using T = TypeParam;
    const double ratio = (64.0 / 127.0) * (64.0 / 127.0);
    for (std::int32_t program : {1, 2}) {
        const auto loud = renderHit<T>(program, {}, kRimNote, 127, 8192);
        const auto soft = renderHit<T>(program, {}, kRimNote, 64, 8192);
        const double peak = peakOf(loud);
        ASSERT_GT(peak, 0.01) << programName(program);
        EXPECT_NEAR(peakOf(soft) / peak, ratio, 1e-4) << programName(program);
        for (std::size_t i = 0; i < loud.frames(); ++i)
            ASSERT_NEAR(static_cast<double>(soft.left[i]), static_cast<double>(loud.left[i]) * ratio,
                        1e-5 * peak)
                << programName(program) << " frame " << i;
    }
}

// In the House kit velocity and Level act as one product: Level 64/127 at velocity 127 plays the very
// samples of Level 1 at velocity 64, and that is not the loud hit scaled down.
TYPED_TEST(RimshotThroughHost, RimshotVelocityActsLikeTheLevel)
{
    using T = TypeParam;
    const float fraction = 64.0f * 0.007874016f;
    const auto lowLevel = renderHit<T>(0, {{kRimLevel, fraction}}, kRimNote, 127, 1024);
    const auto lowVelocity = renderHit<T>(0, {{kRimLevel, 1.0f}}, kRimNote, 64, 1024);
    const auto full = renderHit<T>(0, {{kRimLevel, 1.0f}}, kRimNote, 127, 1024);
    const double peak = peakOf(lowLevel);
    ASSERT_GT(peak, 0.01);
    // In double precision the velocity fraction is 64/127 in double, the level its single value.
    const double tolerance = std::is_same_v<T, float> ? 0.0 : 1e-6 * peak;
    double scaledDifference = 0.0;
    for (std::size_t i = 0; i < lowLevel.frames(); ++i) {
        ASSERT_NEAR(static_cast<double>(lowLevel.left[i]), static_cast<double>(lowVelocity.left[i]),
                    tolerance)
            << "frame " << i;
        scaledDifference = std::fmax(
            scaledDifference, std::fabs(static_cast<double>(lowLevel.left[i]) -
                                        static_cast<double>(full.left[i]) * static_cast<double>(fraction)));
    }
    EXPECT_GT(scaledDifference, 0.05 * peak);
}

// Pan 0 sends everything left, pan 1 everything right, pan 0.5 the same 0.75 to both sides.
TYPED_TEST(RimshotThroughHost, PanSplitsTheSoundBetweenTheSides)
{
    for (std::int32_t program = 0; program < 3; ++program)
        ASSERT_NO_FATAL_FAILURE(
            expectPanSplitsTheSound<TypeParam>(program, kRimPan, kRimNote, 2048, programName(program)));
}

// The cowbell's squares run freely between hits and are never restarted, so two hits at different
// times start at different phases and sound clearly different, not just by their envelope jitter.
TYPED_TEST(RimshotThroughHost, CowbellHitsStartWhereverTheSquaresHaveRun)
{
    using T = TypeParam;
    Scenario scenario;
    scenario.setProgram(1);
    scenario.block(8192).noteOn(0, kRimNote, 127);
    scenario.block(8192 + 37).noteOn(0, kRimNote, 127);
    const auto output = renderOnFreshThread<T>(scenario);
    std::vector<double> first, second;
    for (std::size_t i = 0; i < 6000; ++i) {
        first.push_back(static_cast<double>(output.left[i]));
        second.push_back(static_cast<double>(output.left[8192 + i]));
    }
    double difference = 0.0, peak = 0.0;
    // Align the second hit on its own first sounding frame.
    const std::size_t start = firstSounding(second, 64);
    const std::size_t firstStart = firstSounding(first, 64);
    for (std::size_t i = 0; i + 64 < first.size(); ++i) {
        difference = std::fmax(difference, std::fabs(first[firstStart + i] - second[start + i]));
        peak = std::fmax(peak, std::fabs(first[firstStart + i]));
    }
    ASSERT_GT(peak, 0.01);
    EXPECT_GT(difference, 0.1 * peak);
}

} // namespace
} // namespace korval::testing
