/*
 * Checks that the float and double sides of the wavetable oscillator read a table, advance and
 * wrap their phase, and limit their frequency as expected. The typed tests bind a local oscillator
 * to the fixture's table, step it through run or render, and compare samples or inspect the lane
 * of the precision under test. A step returns the sample at the current phase and then moves on,
 * so successive calls continue one signal. The last two tests cover a missing or empty table and
 * both precisions stepped side by side.
 */
#include "dsp/WavetableOscillator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace korval {
namespace {

template <typename T> class WavetableOscillatorTyped : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed allocation is a fatal failure in SetUp, after which GoogleTest skips the test
        // body, so no test runs on an unfilled table.
        ASSERT_TRUE(table.allocate(4096));
        table.fillShapedSine();
        table.setSampleRate(44100.0f);
    }
    // The step of T's precision through the public names.
    static T run(WavetableOscillator& oscillator, T frequency, T maximum)
    {
        if constexpr (std::is_same_v<T, float>)
            return oscillator.process(frequency, maximum);
        else
            return oscillator.processDouble(frequency, maximum);
    }
    // The oscillator keeps its state between calls, so a second render carries on where the first
    // one stopped.
    std::vector<T> render(WavetableOscillator& oscillator, T frequency, T maximum, int count)
    {
        std::vector<T> samples;
        for (int i = 0; i < count; ++i)
            samples.push_back(run(oscillator, frequency, maximum));
        return samples;
    }
    WaveTable table;
    const T nyquist = T(22050);
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(WavetableOscillatorTyped, Precisions);

TYPED_TEST(WavetableOscillatorTyped, FirstOutputAfterRestartIsZeroAndPhaseAdvancesByOneStep)
{
    using T = TypeParam;
    WavetableOscillator oscillator;
    oscillator.bind(this->table);
    this->render(oscillator, T(440), this->nyquist, 100);
    oscillator.restart();
    EXPECT_EQ(oscillator.lane<T>().phase, T(0));
    EXPECT_EQ(this->run(oscillator, T(440), this->nyquist), T(0));
    // From phase 0 there is no index or fraction to add, so the new phase is the bare product,
    // about 40.9 entries, and can be compared exactly.
    EXPECT_EQ(oscillator.lane<T>().phase, this->table.template stepPerHertz<T>() * T(440));
}

TYPED_TEST(WavetableOscillatorTyped, OnePointPerSampleReadsTheTableEntries)
{
    using T = TypeParam;
    WavetableOscillator oscillator;
    oscillator.bind(this->table);
    const T* t = this->table.template entries<T>();
    // 4096 / 44100 entries per hertz times about 10.77 Hz gives a step of one entry, so
    // interpolation adds next to nothing.
    const T frequency = T(44100) / T(4096);
    // Two full passes and ten samples more take the phase past the table end twice; the tolerance
    // leaves room for rounding in the step.
    for (int n = 0; n < 2 * 4096 + 10; ++n)
        ASSERT_NEAR(this->run(oscillator, frequency, this->nyquist), t[n % 4096], 2e-6) << n;
}

TYPED_TEST(WavetableOscillatorTyped, NegativeFrequencyRunsForwardsAtTheAbsoluteRate)
{
    using T = TypeParam;
    WavetableOscillator up;
    WavetableOscillator down;
    up.bind(this->table);
    down.bind(this->table);
    EXPECT_EQ(this->render(down, T(-200), this->nyquist, 5000),
              this->render(up, T(200), this->nyquist, 5000));
}

TYPED_TEST(WavetableOscillatorTyped, FrequencyIsLimitedOnlyWhenTheArgumentChanges)
{
    using T = TypeParam;
    WavetableOscillator limited;
    WavetableOscillator reference;
    limited.bind(this->table);
    reference.bind(this->table);
    // 30000 Hz is cut to 22050, so the run must equal one that asks for 22050 directly.
    EXPECT_EQ(this->render(limited, T(30000), this->nyquist, 500),
              this->render(reference, this->nyquist, this->nyquist, 500));
    // A lower maximum with the same argument changes nothing.
    EXPECT_EQ(this->render(limited, T(30000), T(10000), 500),
              this->render(reference, this->nyquist, this->nyquist, 500));
    // A new argument takes the new maximum.
    this->run(limited, T(29999), T(10000));
    // The lane holds both values: the limited frequency that drives the phase, and the raw
    // argument that tells the next call whether anything changed.
    EXPECT_EQ(limited.lane<T>().frequency, T(10000));
    EXPECT_EQ(limited.lane<T>().lastFrequencyArgument, T(29999));
}

// The step as a single subtraction wraps it, for comparison over the range where that suffices.
template <typename T> std::vector<T> literalSteps(const WaveTable& table, T frequency, int count)
{
    const T* t = table.entries<T>();
    const auto n = static_cast<std::int32_t>(table.size());
    T phase = T(0);
    std::vector<T> samples;
    for (int i = 0; i < count; ++i) {
        std::int32_t e = indexOf(phase);
        const T fraction = phase - static_cast<T>(e);
        // One subtraction is enough while the phase stays below two table lengths. At 22050 Hz the
        // step is 2048 entries, so the phase stays below 4096 + 2048 = 6144.
        if (e >= n)
            e -= n;
        // With e at 4095 this reads t[4096], so the table must hold one entry beyond size().
        samples.push_back(t[e] + fraction * (t[e + 1] - t[e]));
        // The sum may pass the table end; the next turn wraps it. Adding in another order could
        // round differently and break the exact comparison.
        phase = table.stepPerHertz<T>() * frequency + static_cast<T>(e) + fraction;
    }
    return samples;
}

TYPED_TEST(WavetableOscillatorTyped, MatchesTheSingleWrapWheneverItSuffices)
{
    using T = TypeParam;
    for (T frequency : {T(43.7), T(440), T(1234.5), T(10000), T(22050)}) {
        WavetableOscillator oscillator;
        oscillator.bind(this->table);
        EXPECT_EQ(this->render(oscillator, frequency, this->nyquist, 20000),
                  literalSteps(this->table, frequency, 20000))
            << frequency;
    }
}

TYPED_TEST(WavetableOscillatorTyped, ReadIndexStaysInsideTheTableAfterASampleRateDrop)
{
    using T = TypeParam;
    WavetableOscillator oscillator;
    oscillator.bind(this->table);
    this->render(oscillator, T(22050), this->nyquist, 100);
    // The oscillator keeps its remembered 22050 Hz while the rate drops to 8 kHz: 2.76 cycles per step.
    this->table.setSampleRate(8000.0f);
    // 0.512 entries per hertz times 22050 Hz is about 11290 entries, more than two tables, so a
    // single subtraction could leave the index outside. The maximum of 4000 below has no effect
    // while the argument stays the same.
    const T advance = this->table.template stepPerHertz<T>() * T(22050);
    for (int i = 0; i < 5000; ++i) {
        const T sample = this->run(oscillator, T(22050), T(4000));
        ASSERT_GE(sample, T(-1));
        ASSERT_LE(sample, T(1));
        ASSERT_LT(oscillator.lane<T>().phase, T(4096) + advance);
    }
    // A negative maximum drives the phase backwards; the index is brought back into the table too.
    for (int i = 0; i < 5000; ++i) {
        // The changed argument applies the limit again: the smaller of 100 and -3000 is -3000, or
        // -1536 entries per step.
        const T sample = this->run(oscillator, T(100), T(-3000));
        ASSERT_GE(sample, T(-1));
        ASSERT_LE(sample, T(1));
    }
}

TYPED_TEST(WavetableOscillatorTyped, EachPrecisionStepsOnlyItsOwnFields)
{
    using T = TypeParam;
    using Other = std::conditional_t<std::is_same_v<T, float>, double, float>;
    WavetableOscillator oscillator;
    oscillator.bind(this->table);
    this->render(oscillator, T(440), this->nyquist, 10);
    const OscillatorLane<Other>& other = oscillator.lane<Other>();
    EXPECT_EQ(other.phase, Other(0));
    EXPECT_EQ(other.lastFrequencyArgument, Other(0));
    EXPECT_EQ(other.frequency, Other(0));
    EXPECT_EQ(other.output, Other(0));
    // Proves that the steps did run, so the zeros above are not those of an idle oscillator.
    EXPECT_NE(oscillator.lane<T>().output, T(0));
}

TEST(WavetableOscillator, WithoutAFilledTableTheOutputIsZero)
{
    WavetableOscillator unbound;
    EXPECT_EQ(unbound.process(440.0f, 22050.0f), 0.0f);
    EXPECT_EQ(unbound.processDouble(440.0, 22050.0), 0.0);
    WaveTable empty;
    WavetableOscillator onEmpty;
    onEmpty.bind(empty);
    EXPECT_EQ(onEmpty.process(440.0f, 22050.0f), 0.0f);
    EXPECT_EQ(onEmpty.outputDouble(), 0.0);
}

TEST(WavetableOscillator, BothPrecisionsFollowTheSameWave)
{
    WaveTable table;
    ASSERT_TRUE(table.allocate(4096));
    table.fillSine();
    table.setSampleRate(44100.0f);
    WavetableOscillator oscillator;
    oscillator.bind(table);
    for (int i = 0; i < 2000; ++i) {
        const float single = oscillator.process(997.0f, 22050.0f);
        const double twin = oscillator.processDouble(997.0, 22050.0);
        // Each precision accumulates its own phase and rounding, so the two may drift apart
        // slightly.
        ASSERT_NEAR(single, twin, 1e-3) << i;
        ASSERT_EQ(single, oscillator.output());
        ASSERT_EQ(twin, oscillator.outputDouble());
    }
}

} // namespace
} // namespace korval
