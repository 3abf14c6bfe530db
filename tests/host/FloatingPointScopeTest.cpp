// FloatingPointScope: the IEEE default inside a host call, the host's own state afterwards.
#include "host/FloatingPointScope.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace korval {
namespace {

#if KORVAL_HAS_MXCSR

TEST(FloatingPointScope, KeepsDenormalsAndRoundsToNearestInsideAndRestoresTheHostState)
{
    const std::uint32_t saved = _mm_getcsr();
    // Flush-to-zero, denormals-are-zero and rounding toward zero, as a host might leave them.
    constexpr std::uint32_t kHostState = 0xFFC0u;
    _mm_setcsr(kHostState);
    volatile float tiny = 1e-39f; // a single-precision denormal
    volatile float third = 1.0f;
    float product = 0.0f;
    float quotient = 0.0f;
    std::uint32_t inside = 0;
    {
        const FloatingPointScope scope;
        inside = _mm_getcsr();
        product = tiny * 1.0f;
        quotient = third / 3.0f;
    }
    const std::uint32_t after = _mm_getcsr();
    _mm_setcsr(saved);

    EXPECT_EQ(inside, 0x1F80u);
    EXPECT_EQ(product, 1e-39f);
    EXPECT_EQ(quotient, 1.0f / 3.0f); // rounded to nearest, not toward zero
    EXPECT_EQ(after & ~0x3Fu, kHostState);
}

#endif

} // namespace
} // namespace korval
