// The hit finder and level meter the host tests judge hosts by, on signals whose hits are known.
#include "tests/hosts/HitAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace korval::hosts {
namespace {

constexpr double kRate = 48000.0;

StereoAudio silence(double seconds)
{
    StereoAudio audio;
    audio.sampleRate = kRate;
    audio.left.assign(static_cast<std::size_t>(seconds * kRate), 0.0f);
    audio.right = audio.left;
    return audio;
}

// Adds a decaying hit at frame start: a sine of `hertz` at `amplitude`, reaching full height after
// `riseSeconds` (0: at once), decaying by 60 dB over `decaySeconds`.
void addHit(StereoAudio& audio, std::size_t start, double amplitude, double hertz, double riseSeconds,
            double decaySeconds)
{
    for (std::size_t frame = start; frame < audio.frames(); ++frame) {
        const double t = static_cast<double>(frame - start) / kRate;
        const double rise = riseSeconds > 0.0 ? std::min(1.0, t / riseSeconds) : 1.0;
        const double envelope = amplitude * rise * std::pow(10.0, -3.0 * t / decaySeconds);
        const auto sample = static_cast<float>(envelope * std::cos(2.0 * std::numbers::pi * hertz * t));
        audio.left[frame] += sample;
        audio.right[frame] += sample;
    }
}

TEST(HitAnalysis, FindsSharpHitsOnTheirFirstFrame)
{
    StereoAudio audio = silence(2.0);
    const std::size_t starts[] = {4800, 24000, 43210, 70001};
    for (std::size_t start : starts)
        addHit(audio, start, 0.5, 200.0, 0.0, 0.1);
    const std::vector<std::size_t> onsets = findOnsets(audio);
    ASSERT_EQ(onsets.size(), std::size(starts));
    for (std::size_t i = 0; i < onsets.size(); ++i)
        EXPECT_EQ(onsets[i], starts[i]);
}

TEST(HitAnalysis, FindsAHitOverTheTailOfAnother)
{
    StereoAudio audio = silence(2.0);
    addHit(audio, 4800, 0.8, 300.0, 0.0, 1.5); // still at -20 dB when the second hit comes
    addHit(audio, 28800, 0.8, 1000.0, 0.0, 0.2);
    const std::vector<std::size_t> onsets = findOnsets(audio);
    ASSERT_EQ(onsets.size(), 2u);
    EXPECT_EQ(onsets[0], 4800u);
    // Over the tail, the start is where the sum first stands 6 dB clear of the tail's peak.
    EXPECT_GE(onsets[1], 28800u);
    EXPECT_LE(onsets[1], 28800u + 10u);
}

TEST(HitAnalysis, PlacesASlowlyRisingHitWithinItsRise)
{
    StereoAudio audio = silence(1.0);
    addHit(audio, 12000, 0.5, 150.0, 0.004, 0.3); // reaches full height after 4 ms
    const std::vector<std::size_t> onsets = findOnsets(audio);
    ASSERT_EQ(onsets.size(), 1u);
    EXPECT_GE(onsets[0], 12000u);
    EXPECT_LE(onsets[0], 12000u + 10u); // where the rise passes 2 % of the peak
}

TEST(HitAnalysis, IgnoresSoundBelowTheFloorAndSmallRises)
{
    StereoAudio audio = silence(1.0);
    addHit(audio, 4800, 0.0005, 200.0, 0.0, 0.5); // -66 dBFS
    addHit(audio, 24000, 0.5, 200.0, 0.0, 5.0);
    addHit(audio, 36000, 0.3, 200.0, 0.0, 0.1); // lifts the ringing sound by less than 12 dB
    const std::vector<std::size_t> onsets = findOnsets(audio);
    ASSERT_EQ(onsets.size(), 1u);
    EXPECT_EQ(onsets[0], 24000u);
}

TEST(HitAnalysis, LevelIsTheRootMeanSquareOfEachChannel)
{
    StereoAudio audio = silence(1.0);
    for (std::size_t frame = 0; frame < audio.frames(); ++frame)
        audio.left[frame] = static_cast<float>(
            std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(frame) / kRate));
    const ChannelLevels levels = levelsFrom(audio, 4800, 0.1);
    EXPECT_NEAR(levels.leftDb, -3.0103, 0.001);
    EXPECT_EQ(levels.rightDb, -240.0);
    // A window running past the end is cut there.
    EXPECT_NEAR(levelsFrom(audio, audio.frames() - 480, 1.0).leftDb, -3.0103, 0.01);
}

TEST(HitAnalysis, CountsEveryNonFiniteSample)
{
    StereoAudio audio = silence(0.1);
    audio.left[3] = std::numeric_limits<float>::quiet_NaN();
    audio.right[3] = std::numeric_limits<float>::infinity();
    audio.right[99] = -std::numeric_limits<float>::infinity();
    EXPECT_EQ(countNonFinite(audio), 3u);
    EXPECT_EQ(countNonFinite(silence(0.1)), 0u);
}

} // namespace
} // namespace korval::hosts
