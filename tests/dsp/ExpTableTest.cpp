/*
 * Checks a table of powers of two that is read by linear interpolation, kept in single and double
 * precision. The typed tests share a table built by the fixture with arguments from -8 to 8 and
 * 512 entries per unit, so entry n holds 2^((n - 4096) / 512). They cover exact points,
 * interpolation, arguments held at the ends, and runs against single lookups. The plain tests read
 * the stored entries directly and make allocations fail, after which the table must act as empty
 * and still be buildable.
 */
#include "dsp/ExpTable.h"

#include <gtest/gtest.h>

#include <vector>

#include <cstdint>

#include <cmath>
#include <limits>

namespace korval {
namespace {

template <typename T> class ExpTableTyped : public ::testing::Test {
protected:
    // A fatal assertion in SetUp keeps the test body from running, so no typed test reads a table
    // that failed to build.
    void SetUp() override { ASSERT_TRUE(table.build(8, 512)); }
    ExpTable table;
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(ExpTableTyped, Precisions);

TYPED_TEST(ExpTableTyped, TablePointsAndEndsAreExactPowersOfTwo)
{
    using T = TypeParam;
    // Whole arguments fall on entries 4096 + 512x, from entry 0 for -8 to entry 8192 for 8, and
    // these powers are exact in both precisions, so equality is the right check.
    const struct {
        T x;
        T expected;
    } cases[] = {{T(-8), T(1.0 / 256.0)}, {T(-1), T(0.5)}, {T(0), T(1)}, {T(1), T(2)}, {T(8), T(256)}};
    for (const auto& c : cases)
        EXPECT_EQ(this->table.lookup(c.x), c.expected) << "x = " << c.x;
}

TYPED_TEST(ExpTableTyped, BetweenPointsInterpolatesLinearly)
{
    using T = TypeParam;
    const T* t = this->table.template entries<T>();
    // Halfway between entries 4096 (2^0) and 4097 (2^(1/512)).
    const T half = this->table.lookup(T(1.0 / 1024.0));
    EXPECT_NEAR(half, (t[4096] + t[4097]) / T(2), std::numeric_limits<T>::epsilon());
    EXPECT_GT(half, t[4096]);
    EXPECT_LT(half, t[4097]);
    // Linear interpolation over steps of 1/512 is off by at most about 2.3e-7 of the value, here
    // some 3.6e-7; the rest of the tolerance leaves room for single-precision rounding.
    EXPECT_NEAR(this->table.lookup(T(2.0 / 3.0)), std::exp2(2.0 / 3.0), 2e-6);
    EXPECT_NEAR(this->table.lookup(T(-5.3)), std::exp2(-5.3), 1e-7);
}

TYPED_TEST(ExpTableTyped, ArgumentsOutsideTheDomainAndNaNAreHeldAtTheEnds)
{
    using T = TypeParam;
    const T infinity = std::numeric_limits<T>::infinity();
    // NaN has no order, so the lower end is a fixed choice that callers can count on.
    const struct {
        T x;
        T expected;
    } cases[] = {{T(-8.001), T(1.0 / 256.0)}, {T(-1e30), T(1.0 / 256.0)},
                 {-infinity, T(1.0 / 256.0)}, {std::numeric_limits<T>::quiet_NaN(), T(1.0 / 256.0)},
                 {T(8.001), T(256)},          {T(1e30), T(256)},
                 {infinity, T(256)}};
    for (const auto& c : cases)
        EXPECT_EQ(this->table.lookup(c.x), c.expected) << "x = " << c.x;
}

// A run of lookups gives each argument's own lookup, bit for bit: across the domain and its ends, at
// exact table points (the odd ones included), for NaN and infinities, and for run lengths that leave a
// remainder after whole vectors; an empty table gives 1 throughout.
TYPED_TEST(ExpTableTyped, RunOfLookupsMatchesSingleLookups)
{
    using T = TypeParam;
    std::vector<T> x;
    std::uint64_t state = 12345;
    for (int i = 0; i < 4000; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The shift leaves 53 bits, so the signed value is not negative and the arguments run from
        // 0 to 19.99999, some inside the domain and the others beyond its upper end.
        x.push_back(
            static_cast<T>(static_cast<double>(static_cast<std::int64_t>(state >> 11) % 2000000) / 100000.0));
        x.push_back(static_cast<T>(i - 2000) / T(1024)); // table points, odd ones included, and halves
    }
    for (const T special : {std::numeric_limits<T>::quiet_NaN(), std::numeric_limits<T>::infinity(),
                            -std::numeric_limits<T>::infinity(), T(8), T(-8), T(0), -T(0)})
        x.push_back(special);
    // The full size is 2 x 4000 + 7 = 8007, an odd number, so vectors of any even lane count leave
    // a remainder; 7 and 1 also try runs that are short from the start.
    for (const std::int32_t count : {static_cast<std::int32_t>(x.size()), 7, 1}) {
        std::vector<T> out(x.size());
        this->table.lookupRun(x.data(), out.data(), count);
        for (std::int32_t i = 0; i < count; ++i)
            ASSERT_EQ(out[static_cast<std::size_t>(i)], this->table.lookup(x[static_cast<std::size_t>(i)]))
                << x[static_cast<std::size_t>(i)];
    }
    const ExpTable empty;
    std::vector<T> out(x.size());
    empty.lookupRun(x.data(), out.data(), static_cast<std::int32_t>(x.size()));
    for (const T value : out)
        ASSERT_EQ(value, T(1));
}

TEST(ExpTable, EntriesHoldPowersWithGuardAndSingleIsDoubleRounded)
{
    ExpTable table;
    ASSERT_TRUE(table.build(8, 512));
    // 16 units x 512 gives 8192 intervals, hence 8193 points, plus one guard entry.
    ASSERT_EQ(table.entryCount(), 8194u);
    const float* single = table.entries<float>();
    const double* twin = table.entries<double>();
    for (std::size_t n = 0; n <= 8192; ++n) {
        const double exact = std::exp2((static_cast<double>(n) - 4096.0) / 512.0);
        // The tolerance scales with the value because entries span 1/256 to 256.
        ASSERT_NEAR(twin[n], exact, exact * 1e-15) << "n = " << n;
        ASSERT_EQ(single[n], static_cast<float>(twin[n])) << "n = " << n;
    }
    // The guard repeats the top value, so blending entries 8192 and 8193 gives exactly 256.
    EXPECT_EQ(twin[8193], 256.0);
    EXPECT_EQ(single[8193], 256.0f);
}

TEST(ExpTable, FailedAllocationReturnsFalseAndLeavesNeutralEmptyTable)
{
    // Taken once for both passes, which works because each pass destroys its table before the next
    // begins.
    const std::size_t liveBefore = tableMemory::liveBytes();
    for (std::size_t failAt : {0u, 1u}) {
        ExpTable table;
        {
            // The fault lasts only for this inner scope, so the rebuild below can allocate. With
            // failAt 1 one allocation succeeds first, and the live byte check shows that it was
            // released again.
            TableAllocationFault fault(failAt);
            EXPECT_FALSE(table.build(8, 512)) << "failing allocation " << failAt;
            EXPECT_TRUE(fault.triggered());
        }
        EXPECT_EQ(table.entries<float>(), nullptr);
        EXPECT_EQ(table.entries<double>(), nullptr);
        EXPECT_EQ(table.lookup(3.0f), 1.0f);
        EXPECT_EQ(table.lookup(3.0), 1.0);
        EXPECT_EQ(tableMemory::liveBytes(), liveBefore);
        EXPECT_TRUE(table.build(8, 512));
        EXPECT_EQ(table.lookup(3.0), 8.0);
    }
    // No fault is active here, so the refusal comes from the arguments alone: they would need 2 x
    // 4096 x 4096 + 2 = 33554434 entries and powers up to 2^4096, beyond the range of double.
    EXPECT_FALSE(ExpTable{}.build(1u << 12, 1u << 12));
}

} // namespace
} // namespace korval
