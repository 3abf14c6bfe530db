// The crash and ride (notes 49, 51) played through the module in each kit and both precisions.
#include "tests/host/HitTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace korval::testing {
namespace {

constexpr std::int32_t kCrashDecay = 42;
constexpr std::int32_t kRideDecay = 46;

template <typename T> class CymbalsThroughHost : public ::testing::Test {
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(CymbalsThroughHost, Precisions);

TYPED_TEST(CymbalsThroughHost, ElektroAndClassicCymbalsSoundThroughBothStages)
{
    // A cymbal sounds for its first stage plus its second. Crash times 0.3 d + 0.2 and 0.35 d + 0.225,
    // ride 0.15 d + 0.2 and 0.2 d + 0.3, through the decay-rate curve at 44.1 kHz: the crash
    // 13237 + 24137 frames at the default and 2609 + 3355 at Decay 0, the ride 5674 + 24137 and
    // 2609 + 7467.
    using Case = DecayLengthCase;
    for (std::int32_t program : {kElektro, kClassic})
        for (const Case& c : {Case{kCrash, kCrashDecay, 0.5f, 13236.6 + 24136.7},
                              Case{kCrash, kCrashDecay, 0.0f, 2609.2 + 3355.0},
                              Case{kRide, kRideDecay, 0.5f, 5674.4 + 24136.7},
                              Case{kRide, kRideDecay, 0.0f, 2609.2 + 7466.8}})
            expectDecayLength<TypeParam>(program, c, 40000);
}

} // namespace
} // namespace korval::testing
