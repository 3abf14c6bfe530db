// Tests of the one-pole low-pass in both precisions.
#include "dsp/OnePoleLowPass.h"

#include <gtest/gtest.h>

#include <cmath>

namespace korval {
namespace {

// Steps the filter in the precision of T and returns the new output, so one typed test body can
// drive both paths.
template <typename T> T stepFilter(OnePoleLowPass& filter, T x)
{
    if constexpr (std::is_same_v<T, float>)
        return filter.process(x);
    else
        return filter.processDouble(x);
}

template <typename T> T outputOf(const OnePoleLowPass& filter)
{
    if constexpr (std::is_same_v<T, float>)
        return filter.output();
    else
        return filter.outputDouble();
}

template <typename T> class OnePoleLowPassTyped : public ::testing::Test {
protected:
    // A new fixture is built for each test, so it starts with a cleared history and these
    // coefficients.
    OnePoleLowPassTyped() { filter.setup(2500.0f, 44100.0f); }
    OnePoleLowPass filter;
};

using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(OnePoleLowPassTyped, Precisions);

TYPED_TEST(OnePoleLowPassTyped, CoefficientsAt2500HzAnd44100Hz)
{
    const auto& lane = this->filter.template lane<TypeParam>();
    // With k = atan(2500 * pi / 44100) = 0.17625, a is (1 - k) / (1 + k) = 0.70032.
    EXPECT_NEAR(lane.a, 0.700323, 1e-6);
    EXPECT_NEAR(lane.b, 0.149838, 1e-6);
    // b is exactly half of 1 - a, so a + 2b = 1, which is what gives a constant input a gain of 1.
    EXPECT_EQ(lane.b, (TypeParam(1) - lane.a) / TypeParam(2));
}

// DC gain is 1: a constant input settles there.
TYPED_TEST(OnePoleLowPassTyped, ConstantInputSettlesAtOne)
{
    TypeParam y = TypeParam(0);
    for (int n = 0; n < 2000; ++n)
        y = stepFilter<TypeParam>(this->filter, TypeParam(1));
    EXPECT_NEAR(y, 1.0, 1e-6);
    EXPECT_EQ(outputOf<TypeParam>(this->filter), y);
}

// Half power at (sampleRate / pi) * arctan(k), not at the nominal 2500 Hz.
TYPED_TEST(OnePoleLowPassTyped, HalfPowerPointIsNear2449Hz)
{
    // Measures the gain at one frequency as the root of output power over input power. The reset
    // keeps the previous sine from leaking into this one.
    auto gainAt = [this](double frequency) {
        this->filter.reset();
        double inputPower = 0.0;
        double outputPower = 0.0;
        for (int n = 0; n < 48000; ++n) {
            const double x = std::sin(2.0 * 3.141592653589793 * frequency * n / 44100.0);
            const double y =
                static_cast<double>(stepFilter<TypeParam>(this->filter, static_cast<TypeParam>(x)));
            // The first 2000 samples are skipped so that the start-up transient does not count.
            // Both sums cover the same samples, so they need no division by a count.
            if (n >= 2000) {
                inputPower += x * x;
                outputPower += y * y;
            }
        }
        return std::sqrt(outputPower / inputPower);
    };
    // atan(0.17625) * 44100 / pi is about 2449, where the gain is the root of one half; at 2500 Hz
    // it must already be clearly lower.
    EXPECT_NEAR(gainAt(2448.9), std::sqrt(0.5), 1e-3);
    EXPECT_LT(gainAt(2500.0), std::sqrt(0.5) - 5e-3);
}

TYPED_TEST(OnePoleLowPassTyped, SilenceAfterSignalSettlesToExactZeros)
{
    // The input cycles from -3 to 3 to fill the history with something other than 0.
    for (int n = 0; n < 100; ++n)
        stepFilter<TypeParam>(this->filter, TypeParam(n % 7) - TypeParam(3));
    int steps = 0;
    // Each silent step scales y1 by about 0.7, so from around 1 it takes some 100 steps to fall to
    // 1e-16. Without the flush it would go on shrinking far beyond that.
    while (this->filter.template lane<TypeParam>().y1 != TypeParam(0) && steps < 10000) {
        stepFilter<TypeParam>(this->filter, TypeParam(0));
        ++steps;
    }
    ASSERT_LT(steps, 10000);
    // The last step stored a flushed y1 but kept its tiny, unflushed value as the output.
    const TypeParam tail = outputOf<TypeParam>(this->filter);
    EXPECT_NE(tail, TypeParam(0));
    EXPECT_LT(std::abs(tail), TypeParam(1e-16));
    // The stored history is now 0, so the small tail must not feed into the next output.
    EXPECT_EQ(stepFilter<TypeParam>(this->filter, TypeParam(0)), TypeParam(0));
}

TYPED_TEST(OnePoleLowPassTyped, ResetClearsHistoryButKeepsOutputUntilNextStep)
{
    const TypeParam before = stepFilter<TypeParam>(this->filter, TypeParam(1));
    this->filter.reset();
    EXPECT_EQ(outputOf<TypeParam>(this->filter), before);
    // With a cleared history the next impulse answers exactly as the first one did.
    EXPECT_EQ(stepFilter<TypeParam>(this->filter, TypeParam(1)), before);
}

TYPED_TEST(OnePoleLowPassTyped, SetupClearsHistory)
{
    for (int n = 0; n < 10; ++n)
        stepFilter<TypeParam>(this->filter, TypeParam(1));
    // The same settings again, so a change in the history can only come from setup() itself.
    this->filter.setup(2500.0f, 44100.0f);
    const auto& lane = this->filter.template lane<TypeParam>();
    EXPECT_EQ(lane.x1, TypeParam(0));
    EXPECT_EQ(lane.y1, TypeParam(0));
}

// Both coefficient sets use single-precision pi; the double set forms frequency * pi / sampleRate in double.
TEST(OnePoleLowPass, DoubleCoefficientsUseSinglePrecisionPi)
{
    OnePoleLowPass filter;
    filter.setup(2500.0f, 44100.0f);
    // The arctangent is taken in double, but of a product that uses pi rounded to single
    // precision.
    const double k = std::atan(2500.0 * static_cast<double>(3.14159274f) / 44100.0);
    EXPECT_EQ(filter.lane<double>().a, -(k - 1.0) / (k + 1.0));
    const double kWithDoublePi = std::atan(2500.0 * 3.141592653589793 / 44100.0);
    // Shows that the choice of pi changes the coefficient, so the exact match above can tell the
    // two apart.
    EXPECT_NE(filter.lane<double>().a, -(kWithDoublePi - 1.0) / (kWithDoublePi + 1.0));
}

TEST(OnePoleLowPass, PrecisionsStepOnlyTheirOwnState)
{
    OnePoleLowPass filter;
    filter.setup(2500.0f, 44100.0f);
    filter.process(1.0f);
    // The double lane has not been stepped yet and must still be at 0.
    EXPECT_EQ(filter.outputDouble(), 0.0);
    EXPECT_EQ(filter.lane<double>().x1, 0.0);
    filter.processDouble(1.0);
    EXPECT_NEAR(filter.outputDouble(), static_cast<double>(filter.output()), 1e-7);
}

} // namespace
} // namespace korval
