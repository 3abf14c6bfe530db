// Tests of the stereo one-pole high-pass in both precisions.
#include "dsp/StereoOnePoleHighPass.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include <cmath>
#include <utility>

namespace korval {
namespace {

// Steps one precision and returns its (left, right) outputs.
template <typename T> std::pair<T, T> stepFilter(StereoOnePoleHighPass& filter, T left, T right)
{
    if constexpr (std::is_same_v<T, float>) {
        filter.process(left, right);
        return {filter.leftOutput(), filter.rightOutput()};
    } else {
        filter.processDouble(left, right);
        return {filter.leftOutputDouble(), filter.rightOutputDouble()};
    }
}

template <typename T> class StereoOnePoleHighPassTyped : public ::testing::Test {
protected:
    // The tests that build a second filter repeat this setup, since their exact comparisons need
    // identical coefficients.
    StereoOnePoleHighPassTyped() { filter.setup(300.0f, 44100.0f); }
    StereoOnePoleHighPass filter;
};

using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(StereoOnePoleHighPassTyped, Precisions);

// With k = arctan(300 * pi / 44100) = 0.021368, a is (1 - k) / (1 + k) = 0.958158 and g is 1 / (1
// + k) = 0.979079, which equals (1 + a) / 2.
TYPED_TEST(StereoOnePoleHighPassTyped, CoefficientsAt300HzAnd44100Hz)
{
    const auto& lane = this->filter.template lane<TypeParam>();
    EXPECT_NEAR(lane.a, 0.958158, 1e-6);
    EXPECT_NEAR(lane.g, 0.979079, 1e-6);
}

TYPED_TEST(StereoOnePoleHighPassTyped, ConstantInputDecaysToZero)
{
    const auto first = stepFilter<TypeParam>(this->filter, TypeParam(1), TypeParam(-1));
    // From rest there is no earlier input or output to contribute, so the first output is the gain
    // g itself. The right side gets the negated input and must give the exact negation.
    EXPECT_EQ(first.first, this->filter.template lane<TypeParam>().g);
    EXPECT_EQ(first.second, -first.first);
    std::pair<TypeParam, TypeParam> last{};
    // Once the input stops changing, the output shrinks by the factor a at each step. It passes
    // 1e-6 after roughly 320 steps, so 4000 leaves a wide margin.
    for (int n = 0; n < 4000; ++n)
        last = stepFilter<TypeParam>(this->filter, TypeParam(1), TypeParam(-1));
    EXPECT_LT(std::abs(last.first), TypeParam(1e-6));
    EXPECT_LT(std::abs(last.second), TypeParam(1e-6));
}

// Half power at (sampleRate / pi) * arctan(k) = 299.9 Hz, on both channels.
TYPED_TEST(StereoOnePoleHighPassTyped, HalfPowerPointIsNear300Hz)
{
    double inputPower = 0.0;
    double leftPower = 0.0;
    double rightPower = 0.0;
    for (int n = 0; n < 88200; ++n) {
        const double x = std::sin(2.0 * 3.141592653589793 * 299.9 * n / 44100.0);
        const auto y =
            stepFilter<TypeParam>(this->filter, static_cast<TypeParam>(x), static_cast<TypeParam>(-x));
        // The first 4410 samples, a tenth of a second, are left out so that the start-up transient
        // does not count towards the power.
        if (n >= 4410) {
            inputPower += x * x;
            leftPower += static_cast<double>(y.first) * static_cast<double>(y.first);
            rightPower += static_cast<double>(y.second) * static_cast<double>(y.second);
        }
    }
    // The square root of the power ratio is the amplitude gain, about 0.7071 at the half-power
    // point.
    EXPECT_NEAR(std::sqrt(leftPower / inputPower), std::sqrt(0.5), 1e-3);
    EXPECT_NEAR(std::sqrt(rightPower / inputPower), std::sqrt(0.5), 1e-3);
}

// Decay alone would not reach zero in double precision: 0.958158 to the power 5000 is still about
// 1e-93. Exact zeros therefore depend on the filter flushing very small feedback.
TYPED_TEST(StereoOnePoleHighPassTyped, SilenceAfterSignalSettlesToExactZeros)
{
    for (int n = 0; n < 100; ++n)
        stepFilter<TypeParam>(this->filter, TypeParam(n % 5) - TypeParam(2), TypeParam(1));
    std::pair<TypeParam, TypeParam> y{};
    for (int n = 0; n < 5000; ++n)
        y = stepFilter<TypeParam>(this->filter, TypeParam(0), TypeParam(0));
    EXPECT_EQ(y.first, TypeParam(0));
    EXPECT_EQ(y.second, TypeParam(0));
}

// The same signal goes to the left of one filter and the right of the other. Equal outputs show
// that the sides are computed alike, and the zero on the idle side shows that nothing leaks
// across.
TYPED_TEST(StereoOnePoleHighPassTyped, ChannelsAreIndependent)
{
    StereoOnePoleHighPass mirrored;
    mirrored.setup(300.0f, 44100.0f);
    for (int n = 0; n < 200; ++n) {
        const TypeParam x = TypeParam(n % 9) - TypeParam(4);
        const auto y = stepFilter<TypeParam>(this->filter, x, TypeParam(0));
        const auto swapped = stepFilter<TypeParam>(mirrored, TypeParam(0), x);
        ASSERT_EQ(y.first, swapped.second);
        ASSERT_EQ(y.second, TypeParam(0));
    }
}

TYPED_TEST(StereoOnePoleHighPassTyped, RunInPlaceGivesTheOutputsOfSingleSteps)
{
    using T = TypeParam;
    StereoOnePoleHighPass stepped;
    stepped.setup(300.0f, 44100.0f);
    std::vector<T> left(500);
    std::vector<T> right(500);
    for (std::size_t i = 0; i < left.size(); ++i) {
        // The remainder is unsigned, so it is cast to int before the subtraction; otherwise 0 - 5
        // would wrap to a huge value. Dividing by 7 and 3 gives inexact values, so a different
        // rounding order in the run would show. The sides fall silent at different samples, 300
        // and 200.
        left[i] = i < 300 ? T(static_cast<int>(i % 11) - 5) / T(7) : T(0);
        right[i] = i < 200 ? T(static_cast<int>(i % 5) - 2) / T(3) : T(0);
    }
    // The run overwrites its buffers, so the inputs are copied first for the single steps.
    const std::vector<T> leftIn = left;
    const std::vector<T> rightIn = right;
    this->filter.template processRun<T>(left.data(), right.data(), static_cast<std::int32_t>(left.size()));
    for (std::size_t i = 0; i < left.size(); ++i) {
        const auto y = stepFilter<T>(stepped, leftIn[i], rightIn[i]);
        ASSERT_EQ(left[i], y.first) << i;
        ASSERT_EQ(right[i], y.second) << i;
    }
    // The feedback must match as well, so that a run can be followed by single steps or another
    // run without a jump.
    EXPECT_EQ(this->filter.template lane<T>().leftY1, stepped.lane<T>().leftY1);
    EXPECT_EQ(this->filter.template lane<T>().rightY1, stepped.lane<T>().rightY1);
}

// Compares bytes because == treats +0 and -0 as equal. Padding would be compared too, so this
// suits only lanes without any.
template <typename T>
bool sameLaneBits(const StereoOnePoleHighPassLane<T>& a, const StereoOnePoleHighPassLane<T>& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// Every state the rest test accepts must be one where a run of +0 inputs gives +0 outputs and the state
// stayAtRest leaves, bit for bit; a history holding a signed or non-zero value must not be accepted.
TYPED_TEST(StereoOnePoleHighPassTyped, RestingAtPositiveZeroSkipsExactlyWhatARunOfZerosDoes)
{
    using T = TypeParam;
    // Both sides need the same length, as the size of left is passed for the two buffers. An empty
    // pair leaves the filter as setup made it.
    struct Case {
        const char* name;
        std::vector<T> left;
        std::vector<T> right;
        bool rests;
    };
    // A pulse on each side, then long enough for the feedback to fall below the flush threshold.
    std::vector<T> decayedLeft(2000, T(0));
    std::vector<T> decayedRight(2000, T(0));
    decayedLeft[0] = T(0.5);
    decayedRight[1] = T(-0.25);
    // The two cases ending in -0 compare equal to zero, so a rest test that ignored the sign would
    // wrongly accept them. In the ringing case the last inputs are +0 but the feedback is not yet
    // zero.
    const std::vector<Case> cases = {
        {"fresh", {}, {}, true},
        {"after a +0 step", {T(0)}, {T(0)}, true},
        {"left input -0 last", {T(1), -T(0)}, {T(0), T(0)}, false},
        {"right input -0 last", {T(0)}, {-T(0)}, false},
        {"ringing", {T(1), T(0), T(0)}, {T(-1), T(0), T(0)}, false},
        {"decayed and flushed", decayedLeft, decayedRight, true},
    };
    for (const Case& c : cases) {
        StereoOnePoleHighPass run;
        run.setup(300.0f, 44100.0f);
        std::vector<T> left = c.left;
        std::vector<T> right = c.right;
        run.template processRun<T>(left.data(), right.data(), static_cast<std::int32_t>(left.size()));
        ASSERT_EQ(run.template restsAtPositiveZero<T>(), c.rests) << c.name;
        if (!c.rests)
            continue;
        // The copy is taken before the zeros are run, so both filters start from the same state:
        // one processes seven zeros, the other takes the shortcut.
        StereoOnePoleHighPass skipped = run;
        std::vector<T> zerosLeft(7, T(0));
        std::vector<T> zerosRight(7, T(0));
        run.template processRun<T>(zerosLeft.data(), zerosRight.data(), 7);
        skipped.template stayAtRest<T>();
        EXPECT_TRUE(sameLaneBits(run.template lane<T>(), skipped.template lane<T>())) << c.name;
        for (std::size_t i = 0; i < zerosLeft.size(); ++i) {
            // The sign is tested separately because -0 != 0 is false.
            EXPECT_FALSE(std::signbit(zerosLeft[i]) || zerosLeft[i] != T(0)) << c.name << " " << i;
            EXPECT_FALSE(std::signbit(zerosRight[i]) || zerosRight[i] != T(0)) << c.name << " " << i;
        }
    }
}

TYPED_TEST(StereoOnePoleHighPassTyped, ResetClearsHistoryButKeepsOutputsUntilNextStep)
{
    const auto before = stepFilter<TypeParam>(this->filter, TypeParam(1), TypeParam(0.5));
    // These steps fill the history with other values, so the replay at the end can match the first
    // step only if reset cleared it.
    stepFilter<TypeParam>(this->filter, TypeParam(0.25), TypeParam(0.75));
    const auto shown = stepFilter<TypeParam>(this->filter, TypeParam(0.1), TypeParam(0.2));
    this->filter.reset();
    const auto& lane = this->filter.template lane<TypeParam>();
    EXPECT_EQ(lane.leftOutput, shown.first);
    EXPECT_EQ(lane.rightOutput, shown.second);
    // This comes last because a step replaces the outputs that were just checked.
    EXPECT_EQ(stepFilter<TypeParam>(this->filter, TypeParam(1), TypeParam(0.5)), before);
}

// The single set uses single-precision pi, the double set double-precision pi.
TEST(StereoOnePoleHighPass, DoubleCoefficientsUseDoublePrecisionPi)
{
    StereoOnePoleHighPass filter;
    filter.setup(300.0f, 44100.0f);
    const double k = std::atan(300.0 * 3.141592653589793 / 44100.0);
    // The comparison is exact because single-precision pi would move a by only about 1e-9, which
    // the 1e-6 tolerance of the coefficient test would let through.
    EXPECT_EQ(filter.lane<double>().a, -(k - 1.0) / (k + 1.0));
}

} // namespace
} // namespace korval
