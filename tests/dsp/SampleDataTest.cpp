/*
 * Checks how a recording is taken in and how its playback constants follow from the host's sample
 * rate. A load comes first, since setting a rate on an empty recording changes nothing. The rate
 * then sets a step and an inverse size, kept separately for float and double.
 */
#include "dsp/SampleData.h"

#include <gtest/gtest.h>

#include <array>

namespace korval {
namespace {

TEST(SampleData, LoadKeepsTheBytesInPlace)
{
    const std::array<std::uint8_t, 5> bytes{128, 130, 126, 129, 128};
    SampleData sample;
    ASSERT_TRUE(sample.load(bytes.data(), bytes.size(), 32000.0f));
    // The same address means the bytes are not copied, so the caller's array must outlive the
    // sample.
    EXPECT_EQ(sample.data(), bytes.data());
    EXPECT_EQ(sample.size(), 5u);
    EXPECT_EQ(sample.sourceRate(), 32000.0f);
}

TEST(SampleData, LoadOfMissingBytesFailsAndLeavesItEmpty)
{
    const std::array<std::uint8_t, 3> bytes{128, 128, 128};
    SampleData sample;
    ASSERT_TRUE(sample.load(bytes.data(), bytes.size(), 32000.0f));
    // The good load before this one shows that a failed load also drops the earlier recording.
    EXPECT_FALSE(sample.load(nullptr, 3, 32000.0f));
    EXPECT_EQ(sample.data(), nullptr);
    EXPECT_EQ(sample.size(), 0u);
}

TEST(SampleData, SampleRateSetsStepAndInverseSizeInBothPrecisions)
{
    const std::array<std::uint8_t, 32420> bytes{};
    SampleData sample;
    ASSERT_TRUE(sample.load(bytes.data(), bytes.size(), 32000.0f));
    sample.setSampleRate(44100.0f);
    EXPECT_EQ(sample.lane<float>().step, 32000.0f / 44100.0f);
    EXPECT_EQ(sample.lane<float>().inverseSize, 1.0f / 32420.0f);
    EXPECT_EQ(sample.lane<double>().step, 32000.0 / 44100.0);
    EXPECT_EQ(sample.lane<double>().inverseSize, 1.0 / 32420.0);
    // A new rate replaces the old step and does not build on it: 32000 / 32000 = 1.
    sample.setSampleRate(32000.0f);
    EXPECT_EQ(sample.lane<float>().step, 1.0f);
    EXPECT_EQ(sample.lane<double>().step, 1.0);
}

TEST(SampleData, SampleRateLeavesAnEmptyRecordingAndBadRatesAlone)
{
    SampleData empty;
    empty.setSampleRate(44100.0f);
    EXPECT_EQ(empty.lane<float>().step, 0.0f);
    EXPECT_EQ(empty.lane<double>().inverseSize, 0.0);

    const std::array<std::uint8_t, 4> bytes{};
    SampleData sample;
    ASSERT_TRUE(sample.load(bytes.data(), bytes.size(), 32000.0f));
    sample.setSampleRate(64000.0f);
    // NaN fails every comparison, so a check like rate <= 0 would let it through. The step must
    // stay at 32000 / 64000 = 0.5.
    for (const float bad : {0.0f, -44100.0f, std::numeric_limits<float>::quiet_NaN()}) {
        sample.setSampleRate(bad);
        EXPECT_EQ(sample.lane<float>().step, 0.5f);
        EXPECT_EQ(sample.lane<double>().step, 0.5);
    }
}

} // namespace
} // namespace korval
