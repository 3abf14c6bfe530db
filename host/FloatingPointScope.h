// Holds the floating-point control state the engine's arithmetic is written for during one host call.
#pragma once

#if defined(__SSE2__) || defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#define KORVAL_HAS_MXCSR 1
#else
#define KORVAL_HAS_MXCSR 0
#endif

namespace korval {

// Hosts often switch on flush-to-zero and denormals-are-zero, or leave another rounding mode behind,
// in the SSE control register they call us with. Every entry from the host holds one of these for the
// length of the call: it puts the IEEE default in place (round to nearest, denormals kept, every
// exception masked), so the samples and set-up values are the same whatever the host set, and it gives
// the host its own state back on the way out. The x87 control word needs no such care: the engine does
// no x87 arithmetic (SSE2 on 32-bit x86 too), and a value passing through an x87 register in a return
// is not rounded.
class FloatingPointScope {
public:
#if KORVAL_HAS_MXCSR
    FloatingPointScope() : hostState(_mm_getcsr())
    {
        _mm_setcsr(kEngineState);
    }
    ~FloatingPointScope()
    {
        _mm_setcsr(hostState);
    }
#else
    FloatingPointScope() = default;
    ~FloatingPointScope() = default;
#endif
    FloatingPointScope(const FloatingPointScope&) = delete;
    FloatingPointScope& operator=(const FloatingPointScope&) = delete;

private:
#if KORVAL_HAS_MXCSR
    // All six exceptions masked (bits 7..12), round to nearest, flush-to-zero (bit 15) and
    // denormals-are-zero (bit 6) off, no exception flags raised.
    static constexpr unsigned kEngineState = 0x1F80u;
    unsigned hostState = 0;
#endif
};

} // namespace korval
