// The float-to-index rule: floor, one lower at exact odd integers, NaN at 0 and held at +-2^30, in
// both precisions and whatever the rounding mode.
#include "dsp/TableIndex.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace korval {
namespace {

// The rule written out with the library's floor.
template <typename T> std::int32_t referenceIndex(T x)
{
    if (std::isnan(x))
        return 0;
    if (x >= T(1073741824.0))
        return 1073741824;
    if (x <= T(-1073741824.0))
        return -1073741824;
    const T floored = std::floor(x);
    auto index = static_cast<std::int32_t>(floored);
    if (floored == x && (index & 1) != 0)
        --index;
    return index;
}

template <typename T> class TableIndex : public ::testing::Test {
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(TableIndex, Precisions);

TYPED_TEST(TableIndex, NamedValuesGiveTheirIndex)
{
    using T = TypeParam;
    const T inf = std::numeric_limits<T>::infinity();
    struct Case {
        T x;
        std::int32_t index;
    };
    const Case cases[] = {
        {T(0), 0},
        {-T(0), 0},
        {std::numeric_limits<T>::denorm_min(), 0},
        {-std::numeric_limits<T>::denorm_min(), -1},
        {T(0.5), 0},
        {T(1), 0},
        {T(1.5), 1},
        {T(2), 2},
        {T(3), 2},
        {T(4095.75), 4095},
        {T(-0.5), -1},
        {T(-1), -2},
        {T(-1.5), -2},
        {T(-2), -2},
        {T(-3), -4},
        {T(8388609), 8388608},       // 2^23 + 1: odd, an integer in both precisions
        {T(16777216), 16777216},     // 2^24
        {T(-16777218), -16777218},   // even
        {T(1073741760), 1073741760}, // just below the hold
        {T(1073741824), 1073741824}, // 2^30 and beyond: held
        {T(-1073741824), -1073741824},
        {inf, 1073741824},
        {-inf, -1073741824},
        {std::numeric_limits<T>::quiet_NaN(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(indexOf(c.x), c.index) << c.x;
}

// Every value of a wide sweep of bit patterns agrees with the floor-based rule, in every rounding mode.
TYPED_TEST(TableIndex, AgreesWithTheFloorRuleInEveryRoundingMode)
{
    using T = TypeParam;
    std::vector<T> values;
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 200000; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        T x{};
        if constexpr (sizeof(T) == 4) {
            const auto bits = static_cast<std::uint32_t>(state >> 32);
            std::memcpy(&x, &bits, sizeof x);
        } else {
            std::memcpy(&x, &state, sizeof x);
        }
        values.push_back(x);
        // Values near table positions, integers and halves included.
        values.push_back(
            static_cast<T>(static_cast<double>(static_cast<std::int32_t>(state >> 40) % 20000) / 4.0));
    }
    const int modes[] = {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO};
    for (const int mode : modes) {
        std::fesetround(mode);
        for (const T x : values) {
            if (indexOf(x) != referenceIndex(x)) {
                std::fesetround(FE_TONEAREST);
                FAIL() << "x = " << x << " in rounding mode " << mode;
            }
            // The form for positions already placed inside 0 .. 2^30 gives the same index there.
            if (x >= T(0) && x <= T(1073741824.0) && indexOfNonNegative(x) != referenceIndex(x)) {
                std::fesetround(FE_TONEAREST);
                FAIL() << "non-negative x = " << x << " in rounding mode " << mode;
            }
        }
    }
    std::fesetround(FE_TONEAREST);
}

} // namespace
} // namespace korval
