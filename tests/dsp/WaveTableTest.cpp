/*
 * Checks a single-cycle wave table that keeps one array per precision and can be filled with a
 * sine or with a sine blended with a shape made of straight segments. A table is allocated first,
 * which zeroes it, then filled, and its step per hertz is set from the sample rate. The expected
 * entries come from known values and from a separate reference calculation that must match bit for
 * bit. The remaining tests cover size zero, failed allocations and repeated allocation.
 */
#include "dsp/WaveTable.h"

#include <gtest/gtest.h>

#include <cmath>

namespace korval {
namespace {

template <typename T> class WaveTableTyped : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(table.allocate(4096)); }
    WaveTable table;
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(WaveTableTyped, Precisions);

TYPED_TEST(WaveTableTyped, ShapedSineHasTheKnownEntriesAndAZeroGuard)
{
    using T = TypeParam;
    this->table.fillShapedSine();
    const T* t = this->table.template entries<T>();
    const struct {
        int index;
        // Entry 455 is the first shape point, 0.5, where the sine is 0.642657, so 0.75 * 0.642657
        // + 0.25 * 0.5 = 0.606993. At 2048 the sine is about 0 and the shape lies 228/455 of the
        // way from 0 to -0.7, giving -0.350769 / 4 = -0.087692.
        double value;
    } cases[] = {{0, 0.0},          {455, 0.606993},   {1024, 1.0},
                 {2048, -0.087692}, {3072, -0.990604}, {4095, -0.001150}};
    for (const auto& c : cases)
        EXPECT_NEAR(t[c.index], c.value, 5e-7) << "entry " << c.index;
    EXPECT_EQ(t[0], T(0));
    EXPECT_EQ(t[1024], T(1));
    EXPECT_EQ(t[4096], T(0));
    T lowest = T(0);
    for (int i = 0; i < 4096; ++i)
        lowest = std::min(lowest, t[i]);
    EXPECT_NEAR(lowest, -0.9908, 1e-4);
}

TYPED_TEST(WaveTableTyped, SineHoldsOneCycleAndAZeroGuard)
{
    using T = TypeParam;
    this->table.fillSine();
    const T* t = this->table.template entries<T>();
    for (int i = 0; i < 4096; ++i)
        ASSERT_NEAR(t[i], std::sin(i * (2.0 * M_PI / 4096.0)), 4e-7) << i;
    EXPECT_EQ(t[0], T(0));
    EXPECT_EQ(t[1024], T(1));
    // The guard is an exact zero, not a computed sine, which in single precision would be about
    // 1.7e-7 at the full cycle.
    EXPECT_EQ(t[4096], T(0));
}

// The single fill starts from 2pi in single precision divided by N in single precision, rounds each
// sine (evaluated in double) to single and blends in single precision; the double fill does the same
// in double precision from the double step.
template <typename T> T referenceShapedSine(int i, T angleStep)
{
    // Ten points bound nine segments of 455 entries each.
    const T points[10] = {T(0), T(0.5), T(1), T(1), T(0), T(-0.7), T(-1), T(-0.95), T(-0.85), T(0)};
    const T s = static_cast<T>(std::sin(static_cast<double>(i) * static_cast<double>(angleStep)));
    const int segment = 4096 / 9;
    T shape = T(0);
    // Nine segments cover entries 0 to 4094. Entry 4095 lies past the last one and keeps a shape
    // of 0, so it is three quarters of its sine: -0.001534 * 0.75 = -0.00115.
    if (i < 9 * segment) {
        const int k = i / segment;
        const T m = static_cast<T>(i - k * segment);
        shape = points[k] + (points[k + 1] - points[k]) * m / static_cast<T>(segment);
    }
    // The order of operations matters, because the results are compared exactly; 0.75 * s + 0.25 *
    // shape could round differently.
    return s + (shape - s) * T(0.25);
}

TEST(WaveTable, EachPrecisionIsFilledFromItsOwnAngleStep)
{
    WaveTable table;
    ASSERT_TRUE(table.allocate(4096));
    table.fillShapedSine();
    const float singleStep = 6.2831855f / 4096.0f;
    const double doubleStep = 6.283185307179586 / 4096.0;
    for (int i = 0; i < 4096; ++i) {
        ASSERT_EQ(table.entries<float>()[i], referenceShapedSine(i, singleStep)) << i;
        ASSERT_EQ(table.entries<double>()[i], referenceShapedSine(i, doubleStep)) << i;
    }
    table.fillSine();
    // Single 2pi lies above 2 x pi, so the single half-cycle point is slightly negative.
    EXPECT_NEAR(table.entries<float>()[2048], -8.742278e-8f, 1e-13f);
    EXPECT_NEAR(table.entries<double>()[2048], 1.2246e-16, 1e-19);
}

TEST(WaveTable, StepPerHertzDividesBySingleSampleRateInBothPrecisions)
{
    WaveTable table;
    ASSERT_TRUE(table.allocate(4096));
    table.setSampleRate(44100.0f);
    EXPECT_EQ(table.stepPerHertz<float>(), 4096.0f / 44100.0f);
    EXPECT_EQ(table.stepPerHertz<double>(), 4096.0 / 44100.0);
    // As a float this is 44100.1015625. The double step must use that value, and the last check
    // confirms that it differs from a division by the double 44100.1.
    const float oddRate = 44100.1f;
    table.setSampleRate(oddRate);
    EXPECT_EQ(table.stepPerHertz<double>(), 4096.0 / static_cast<double>(oddRate));
    EXPECT_NE(table.stepPerHertz<double>(), 4096.0 / 44100.1);
}

// Allocating zero entries succeeds and drops the earlier arrays. The fills must then cope with
// null arrays, and the step stays 0 whatever the rate.
TEST(WaveTable, SizeZeroIsAnEmptyTableThatIgnoresFillsAndRates)
{
    WaveTable table;
    ASSERT_TRUE(table.allocate(4096));
    EXPECT_TRUE(table.allocate(0));
    table.fillShapedSine();
    table.fillSine();
    table.setSampleRate(44100.0f);
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.entries<float>(), nullptr);
    EXPECT_EQ(table.entries<double>(), nullptr);
    EXPECT_EQ(table.stepPerHertz<float>(), 0.0f);
    EXPECT_EQ(table.stepPerHertz<double>(), 0.0);
}

TEST(WaveTable, FailedAllocationLeavesTheTableEmptyAndReleasesEverything)
{
    const std::size_t liveBefore = tableMemory::liveBytes();
    // Each pass fails one of the first two allocations. With the second, the array already
    // obtained has to be released as well.
    for (std::size_t failAt : {0u, 1u}) {
        WaveTable table;
        ASSERT_TRUE(table.allocate(64));
        {
            TableAllocationFault fault(failAt);
            EXPECT_FALSE(table.allocate(4096)) << "failing allocation " << failAt;
            EXPECT_TRUE(fault.triggered());
        }
        EXPECT_EQ(table.size(), 0u);
        EXPECT_EQ(table.entries<float>(), nullptr);
        EXPECT_EQ(table.entries<double>(), nullptr);
        EXPECT_EQ(tableMemory::liveBytes(), liveBefore);
    }
    WaveTable table;
    EXPECT_FALSE(table.allocate(WaveTable::kMaxSize + 1));
    EXPECT_EQ(table.size(), 0u);
}

TEST(WaveTable, ReallocatingReleasesTheEarlierArraysAndZeroFills)
{
    WaveTable table;
    ASSERT_TRUE(table.allocate(4096));
    const std::size_t liveAfterFirst = tableMemory::liveBytes();
    // Without this fill the entries would already be zero, and the check below could not tell
    // cleared arrays from reused ones.
    table.fillSine();
    ASSERT_TRUE(table.allocate(4096));
    EXPECT_EQ(tableMemory::liveBytes(), liveAfterFirst);
    // The loop runs up to and including 4096, so the guard entry is checked too.
    for (int i = 0; i <= 4096; ++i) {
        ASSERT_EQ(table.entries<float>()[i], 0.0f);
        ASSERT_EQ(table.entries<double>()[i], 0.0);
    }
}

} // namespace
} // namespace korval
