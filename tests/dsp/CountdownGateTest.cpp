#include "dsp/CountdownGate.h"

#include "EnvelopeTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace korval {
namespace {

template <typename T> class CountdownGateTest : public ::testing::Test {
};
TYPED_TEST_SUITE(CountdownGateTest, testing::Precisions);

// count = single(seconds) x single(sampleRate) in double, truncated; the value holds for count - 1 steps
// and the count-th step zeroes it.
TYPED_TEST(CountdownGateTest, HoldsTheValueForOneStepLessThanItsCount)
{
    using T = TypeParam;
    struct Case {
        float seconds;
        float sampleRate;
        std::int32_t count;
    };
    // Single-precision 0.01 lies just below 0.01, so 0.01 s at 44100 Hz is 440.99999 and gives 440, and
    // at 48000 Hz 479.99998 gives 479.
    const Case cases[] = {{0.01f, 44100.0f, 440},
                          {0.01f, 48000.0f, 479},
                          {0.00333333f, 44100.0f, 146},
                          {0.0001f, 44100.0f, 4},
                          {0.5f, 2.0f, 1}};
    for (const Case& c : cases) {
        CountdownGate gate;
        gate.set(0.75f, c.seconds, c.sampleRate);
        ASSERT_EQ(gate.remaining(), c.count) << c.seconds << " s at " << c.sampleRate;
        for (std::int32_t n = 1; n < c.count; ++n) {
            EXPECT_EQ(gate.value<T>(), T(0.75f));
            testing::advance<T>(gate);
        }
        EXPECT_EQ(gate.value<T>(), T(0.75f));
        testing::advance<T>(gate);
        EXPECT_EQ(gate.value<T>(), T(0)) << c.seconds << " s at " << c.sampleRate;
        testing::advance<T>(gate);
        EXPECT_EQ(gate.value<T>(), T(0));
    }
}

TYPED_TEST(CountdownGateTest, CountBelowOneHoldsTheValueUntilTheNextSetOrReset)
{
    using T = TypeParam;
    CountdownGate gate;
    gate.set(0.5f, 0.00001f, 44100.0f);
    EXPECT_EQ(gate.remaining(), 0);
    for (int n = 0; n < 1000; ++n)
        testing::advance<T>(gate);
    EXPECT_EQ(gate.value<T>(), T(0.5f));
    gate.reset();
    EXPECT_EQ(gate.value(), 0.0f);
    EXPECT_EQ(gate.valueDouble(), 0.0);
}

// Whichever precision's step runs the count out, both precisions' values drop, so switching render
// precision never leaves a pulse stuck open.
// A run of reads and steps leaves the values and the count single steps leave, for counts that run
// out inside, at the end of or after the run, a count of 0 that holds and a negative count.
TYPED_TEST(CountdownGateTest, RunOfValuesMatchesSingleReadsAndSteps)
{
    using T = TypeParam;
    const float seconds[] = {0.0f, 0.00005f, 0.001f, 0.003333f, 0.01f, -0.5f};
    const std::int32_t runs[] = {1, 7, 44, 256};
    for (const float time : seconds) {
        for (const std::int32_t frames : runs) {
            CountdownGate stepped;
            stepped.set(0.75f, time, 44100.0f);
            CountdownGate run = stepped;
            std::vector<T> values(static_cast<std::size_t>(2 * frames), T(-1));
            run.valuesRun(values.data(), 2, frames);
            for (std::int32_t i = 0; i < frames; ++i) {
                ASSERT_EQ(values[static_cast<std::size_t>(2 * i)], stepped.value<T>()) << time << " " << i;
                ASSERT_EQ(values[static_cast<std::size_t>(2 * i + 1)], T(-1));
                stepped.process();
            }
            EXPECT_EQ(run.remaining(), stepped.remaining()) << time << " " << frames;
            EXPECT_EQ(run.value(), stepped.value()) << time << " " << frames;
            EXPECT_EQ(run.valueDouble(), stepped.valueDouble()) << time << " " << frames;
        }
    }
}

TEST(CountdownGate, RunningOutInEitherPrecisionZeroesBoth)
{
    for (bool lastStepDouble : {false, true}) {
        CountdownGate gate;
        gate.set(1.0f, 0.01f, 44100.0f);
        for (int n = 0; n < 439; ++n) {
            if (n % 2 == 0)
                gate.process();
            else
                gate.processDouble();
        }
        EXPECT_EQ(gate.value(), 1.0f);
        EXPECT_EQ(gate.valueDouble(), 1.0);
        if (lastStepDouble)
            gate.processDouble();
        else
            gate.process();
        EXPECT_EQ(gate.value(), 0.0f) << lastStepDouble;
        EXPECT_EQ(gate.valueDouble(), 0.0) << lastStepDouble;
    }
}

TEST(CountdownGate, ResetZeroesBothValuesAndKeepsTheCount)
{
    CountdownGate gate;
    gate.set(0.9f, 0.01f, 44100.0f);
    gate.process();
    gate.reset();
    EXPECT_EQ(gate.value(), 0.0f);
    EXPECT_EQ(gate.valueDouble(), 0.0);
    EXPECT_EQ(gate.remaining(), 439);
}

// Out-of-range products never make the conversion undefined: huge counts are held at the 32-bit limit,
// NaN counts as 0, and a negative product drops the value on the first step.
TEST(CountdownGate, OutOfRangeProductsStayDefined)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    CountdownGate gate;
    gate.set(1.0f, 1e30f, 44100.0f);
    EXPECT_EQ(gate.remaining(), std::numeric_limits<std::int32_t>::max());
    gate.process();
    EXPECT_EQ(gate.value(), 1.0f);

    gate.set(1.0f, nan, 44100.0f);
    EXPECT_EQ(gate.remaining(), 0);
    gate.process();
    EXPECT_EQ(gate.value(), 1.0f);

    gate.set(1.0f, -1e30f, 44100.0f);
    gate.processDouble();
    EXPECT_EQ(gate.value(), 0.0f);
    EXPECT_EQ(gate.valueDouble(), 0.0);
    for (int n = 0; n < 10; ++n)
        gate.process();
    EXPECT_EQ(gate.valueDouble(), 0.0);
}

} // namespace
} // namespace korval
