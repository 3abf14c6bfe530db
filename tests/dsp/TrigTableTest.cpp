/*
 * Checks a table of sines and cosines over one full turn, held in single and double precision. The
 * typed tests build 4096 steps and compare entries with the standard library, while the others pin
 * down the rounding of the single angles and the handling of memory. A build replaces what the
 * table held before; if it fails, the table ends up empty, not with its earlier contents. Live
 * byte counts taken around the builds show whether arrays were released.
 */
#include "dsp/TrigTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace korval {
namespace {

template <typename T> class TrigTableTyped : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so the tests can read the arrays
    // without checking for null.
    void SetUp() override { ASSERT_TRUE(table.build(4096)); }
    TrigTable table;
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(TrigTableTyped, Precisions);

// The arrays hold 4097 entries although size() reports 4096, so index 4096 may be read.
TYPED_TEST(TrigTableTyped, HoldsOneTurnWithTheFullTurnAsLastEntry)
{
    using T = TypeParam;
    EXPECT_EQ(this->table.size(), 4096u);
    EXPECT_EQ(this->table.lastIndex(), 4095);
    const T* s = this->table.template sine<T>();
    const T* c = this->table.template cosine<T>();
    EXPECT_EQ(s[0], T(0));
    EXPECT_EQ(c[0], T(1));
    EXPECT_EQ(s[1024], T(1));
    EXPECT_NEAR(c[1024], T(0), 1e-7);
    EXPECT_EQ(c[2048], T(-1));
    // The single 2pi is about 1.75e-7 too large, and the sine at the full turn shows that whole
    // error, hence the wider tolerance.
    EXPECT_NEAR(s[4096], T(0), 2e-7);
    EXPECT_NEAR(c[4096], T(1), 1e-7);
    for (int i = 0; i <= 4096; i += 7) {
        const double angle = i * (2.0 * M_PI / 4096.0);
        ASSERT_NEAR(s[i], std::sin(angle), 4e-7) << i;
        ASSERT_NEAR(c[i], std::cos(angle), 4e-7) << i;
    }
}

TEST(TrigTable, SingleAnglesUseTheSingleStepRoundedFromSingleTwoPi)
{
    // 2pi in single precision lies above pi x 2, so the single half-turn entry is slightly negative,
    // while the double entry is the double rounding of sin(pi).
    TrigTable table;
    ASSERT_TRUE(table.build(4096));
    // Dividing by 4096, a power of two, is exact, so the step carries just the rounding of 2pi.
    const float step = 6.2831855f / 4096.0f;
    EXPECT_EQ(table.sine<float>()[2048], static_cast<float>(std::sin(2048.0 * static_cast<double>(step))));
    EXPECT_NEAR(table.sine<float>()[2048], -8.742278e-8f, 1e-13f);
    EXPECT_NEAR(table.sine<double>()[2048], 1.2246e-16, 1e-19);
    EXPECT_EQ(table.cosine<float>()[92], static_cast<float>(std::cos(92.0 * static_cast<double>(step))));
}

TEST(TrigTable, RebuildingReleasesTheFirstArraysAndKeepsTheContents)
{
    TrigTable table;
    ASSERT_TRUE(table.build(4096));
    const std::size_t liveAfterFirst = tableMemory::liveBytes();
    // The contents are copied, closing entry included, because the rebuild replaces the arrays
    // these pointers refer to.
    const std::vector<float> singleSine(table.sine<float>(), table.sine<float>() + 4097);
    const std::vector<double> doubleCosine(table.cosine<double>(), table.cosine<double>() + 4097);
    ASSERT_TRUE(table.build(4096));
    EXPECT_EQ(tableMemory::liveBytes(), liveAfterFirst);
    EXPECT_EQ(std::vector<float>(table.sine<float>(), table.sine<float>() + 4097), singleSine);
    EXPECT_EQ(std::vector<double>(table.cosine<double>(), table.cosine<double>() + 4097), doubleCosine);
}

TEST(TrigTable, FailedAllocationReturnsFalseAndLeavesTheTableEmpty)
{
    const std::size_t liveBefore = tableMemory::liveBytes();
    // Each pass makes a different one of the first four allocations fail. The table is built small
    // beforehand, so a failure must also discard an earlier, valid table.
    for (std::size_t failAt = 0; failAt < 4; ++failAt) {
        TrigTable table;
        ASSERT_TRUE(table.build(64));
        {
            TableAllocationFault fault(failAt);
            EXPECT_FALSE(table.build(4096)) << "failing allocation " << failAt;
            EXPECT_TRUE(fault.triggered());
        }
        EXPECT_EQ(table.size(), 0u);
        EXPECT_EQ(table.lastIndex(), -1);
        EXPECT_EQ(table.sine<float>(), nullptr);
        EXPECT_EQ(table.cosine<double>(), nullptr);
        // The table is still alive here, so the count can match only if the old arrays and the
        // partly built ones are both gone.
        EXPECT_EQ(tableMemory::liveBytes(), liveBefore);
    }
    TrigTable empty;
    // Size zero counts as success with null arrays, whereas a size above the maximum is refused.
    EXPECT_TRUE(empty.build(0));
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(empty.sine<double>(), nullptr);
    EXPECT_FALSE(empty.build(TrigTable::kMaxSize + 1));
}

} // namespace
} // namespace korval
