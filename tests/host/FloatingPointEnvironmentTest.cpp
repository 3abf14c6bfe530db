// The samples do not depend on the floating-point state a host calls with: flush-to-zero,
// denormals-are-zero, another rounding mode or another x87 precision give the same render, and the
// host gets its own state back after every call.
#include "tests/host/TestHost.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>

#if defined(__i386__) || defined(__x86_64__)
#include <xmmintrin.h>
#define KORVAL_TEST_X86 1
#else
#define KORVAL_TEST_X86 0
#endif

namespace korval::testing {
namespace {

#if KORVAL_TEST_X86

struct HostState {
    const char* name;
    std::uint32_t mxcsr;      // SSE control and status
    std::uint16_t x87Control; // x87 control word
};

// 0x1F80: every exception masked, round to nearest. Bit 15 flush-to-zero, bit 6 denormals-are-zero,
// bits 13-14 the rounding mode. x87 0x037F: 64-bit precision (mingw's and Linux's start-up value);
// 0x027F: 53-bit precision, the value Windows threads start with and hosts built with Microsoft's
// compiler keep.
constexpr HostState kDefaultState = {"IEEE default", 0x1F80u, 0x037Fu};
constexpr HostState kHostStates[] = {
    {"flush-to-zero and denormals-are-zero", 0x9FC0u, 0x037Fu},
    {"flush-to-zero only", 0x9F80u, 0x037Fu},
    {"rounding toward zero", 0x7F80u, 0x037Fu},
    {"rounding down", 0x3F80u, 0x037Fu},
    {"x87 at 53-bit precision", 0x1F80u, 0x027Fu},
    {"x87 at 24-bit precision with flush-to-zero", 0x9FC0u, 0x007Fu},
};

std::uint16_t x87ControlWord()
{
    std::uint16_t word = 0;
    asm volatile("fnstcw %0" : "=m"(word));
    return word;
}

void setX87ControlWord(std::uint16_t word)
{
    asm volatile("fldcw %0" : : "m"(word));
}

// Every kit with every note, loud and soft, long decays and odd block sizes, so tails ring down far.
Scenario environmentScenario()
{
    Scenario scenario;
    for (std::int32_t kit = 0; kit < 3; ++kit) {
        scenario.block(256).setProgram(kit);
        for (std::int32_t index = 0; index < 47; ++index)
            scenario.setParameter(index, (index % 5 == 4) ? 1.0f : 0.35f + 0.01f * static_cast<float>(index));
        for (std::int32_t note = 35; note <= 51; ++note)
            scenario.noteOn((note * 37) % 256, note, note % 3 == 0 ? 1 : 127);
        scenario.blocks(40, 509).block(1).blocks(20, 1024);
    }
    return scenario;
}

struct StateRun {
    std::vector<double> left;
    std::vector<double> right;
    std::uint32_t mxcsrAfter = 0;
    std::uint16_t x87After = 0;
    bool loaded = false;
};

// Creates an instance and renders on a new thread (its random sequence starting at 1) whose
// floating-point state is the host's, as a host's audio thread would have it.
template <typename T> StateRun runUnder(const HostState& state, const Scenario& scenario)
{
    StateRun run;
    std::thread worker([&] {
        const std::uint32_t savedMxcsr = _mm_getcsr();
        const std::uint16_t savedX87 = x87ControlWord();
        _mm_setcsr(state.mxcsr);
        setX87ControlWord(state.x87Control);
        {
            TestHost host;
            run.loaded = host.loaded();
            if (run.loaded) {
                const Rendering<T> output = host.template run<T>(scenario);
                run.left.assign(output.left.begin(), output.left.end());
                run.right.assign(output.right.begin(), output.right.end());
            }
        }
        run.mxcsrAfter = _mm_getcsr() & ~0x3Fu; // without the exception flags the arithmetic raised
        run.x87After = x87ControlWord();
        _mm_setcsr(savedMxcsr);
        setX87ControlWord(savedX87);
    });
    worker.join();
    return run;
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

template <typename T> class FloatingPointEnvironment : public ::testing::Test {
};

using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(FloatingPointEnvironment, Precisions);

TYPED_TEST(FloatingPointEnvironment, HostStateChangesNoSampleAndIsGivenBack)
{
    const Scenario scenario = environmentScenario();
    const StateRun reference = runUnder<TypeParam>(kDefaultState, scenario);
    ASSERT_TRUE(reference.loaded);
    for (const HostState& state : kHostStates) {
        const StateRun run = runUnder<TypeParam>(state, scenario);
        ASSERT_TRUE(run.loaded) << state.name;
        EXPECT_TRUE(sameBits(run.left, reference.left)) << state.name;
        EXPECT_TRUE(sameBits(run.right, reference.right)) << state.name;
        EXPECT_EQ(run.mxcsrAfter, state.mxcsr & ~0x3Fu) << state.name;
        EXPECT_EQ(run.x87After, state.x87Control) << state.name;
    }
}

#endif

} // namespace
} // namespace korval::testing
