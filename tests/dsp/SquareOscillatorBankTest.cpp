// Tests of the six-square oscillator bank in both precisions.
#include "dsp/SquareOscillatorBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace korval {
namespace {

template <typename T> struct BankOutputs {
    T sum;
    T pair;
};

template <typename T> BankOutputs<T> stepBank(SquareOscillatorBank& bank, T invSampleRate)
{
    if constexpr (std::is_same_v<T, float>) {
        bank.process(1.0f, invSampleRate);
        return {bank.sumOutput(), bank.pairOutput()};
    } else {
        bank.processDouble(1.0, invSampleRate);
        return {bank.sumOutputDouble(), bank.pairOutputDouble()};
    }
}

template <typename T> class SquareOscillatorBankTyped : public ::testing::Test {
protected:
    SquareOscillatorBank bank;
};

using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(SquareOscillatorBankTyped, Precisions);

TYPED_TEST(SquareOscillatorBankTyped, FirstStepIsAllHighAtAnyRate)
{
    for (const TypeParam rate : {TypeParam(22050), TypeParam(44100), TypeParam(96000)}) {
        SquareOscillatorBank bank;
        const auto first = stepBank<TypeParam>(bank, TypeParam(1) / rate);
        EXPECT_EQ(first.pair, TypeParam(1));
        if constexpr (std::is_same_v<TypeParam, float>)
            EXPECT_EQ(first.sum, 1.2f);
        else
            EXPECT_DOUBLE_EQ(first.sum, 1.2);
    }
}

// Square 1 (540.54 Hz) is still high after 28 steps at 44.1 kHz, square 2 (800 Hz) passes half a cycle
// on step 28, so the pair drops from +1 to 0 exactly there.
TYPED_TEST(SquareOscillatorBankTyped, EightHundredHertzSquareChangesSignAfter28Steps)
{
    const TypeParam invSampleRate = TypeParam(1) / TypeParam(44100);
    for (int n = 1; n <= 27; ++n)
        ASSERT_EQ(stepBank<TypeParam>(this->bank, invSampleRate).pair, TypeParam(1)) << "step " << n;
    EXPECT_EQ(stepBank<TypeParam>(this->bank, invSampleRate).pair, TypeParam(0));
}

// Both mixes follow six ideal squares at the bank's frequencies, checked against phases computed
// directly from the step count; steps where any phase is within the accumulated rounding of a half or
// whole cycle are skipped.
TYPED_TEST(SquareOscillatorBankTyped, MixesFollowTheSixFrequencies)
{
    constexpr double frequencies[6] = {540.54054054, 800.0, 148.5442662, 865.0519031, 1050.420168, 583.56676};
    const double margin = std::is_same_v<TypeParam, float> ? 2e-3 : 1e-9;
    const TypeParam invSampleRate = TypeParam(1) / TypeParam(48000);
    int checked = 0;
    for (int n = 1; n <= 4800; ++n) {
        const auto out = stepBank<TypeParam>(this->bank, invSampleRate);
        double squares[6];
        bool nearEdge = false;
        for (int s = 0; s < 6; ++s) {
            const double phase = std::fmod(frequencies[s] * n / 48000.0, 1.0);
            nearEdge = nearEdge || std::abs(phase - 0.5) < margin || phase < margin || phase > 1.0 - margin;
            squares[s] = phase < 0.5 ? 0.5 : -0.5;
        }
        if (nearEdge)
            continue;
        ++checked;
        double total = 0.0;
        for (const double square : squares)
            total += square;
        ASSERT_EQ(static_cast<double>(out.pair), squares[0] + squares[1]) << "step " << n;
        ASSERT_NEAR(static_cast<double>(out.sum), 0.4 * total, 1e-6) << "step " << n;
    }
    EXPECT_GT(checked, 4000);
}

TYPED_TEST(SquareOscillatorBankTyped, OutputsStayOnTheirLevelsAndPhasesInOneCycle)
{
    const TypeParam invSampleRate = TypeParam(1) / TypeParam(44100);
    for (int n = 0; n < 44100; ++n) {
        const auto out = stepBank<TypeParam>(this->bank, invSampleRate);
        ASSERT_TRUE(out.pair == TypeParam(-1) || out.pair == TypeParam(0) || out.pair == TypeParam(1));
        const double level = static_cast<double>(out.sum) / 0.4;
        ASSERT_NEAR(level, std::round(level), 1e-5);
        ASSERT_LE(std::abs(level), 3.0 + 1e-5);
        for (const TypeParam phase : this->bank.template lane<TypeParam>().phases) {
            ASSERT_GE(phase, TypeParam(0));
            ASSERT_LT(phase, TypeParam(1));
        }
    }
}

TYPED_TEST(SquareOscillatorBankTyped, RunGivesTheMixesOfSingleSteps)
{
    using T = TypeParam;
    SquareOscillatorBank stepped;
    std::vector<T> sum(3000);
    std::vector<T> pair(3000);
    for (const std::int32_t count : {1, 7, 992, 2000}) {
        this->bank.template processRun<T>(T(1), T(1) / T(44100), sum.data(), pair.data(), count);
        for (std::int32_t i = 0; i < count; ++i) {
            const auto expected = stepBank<T>(stepped, T(1) / T(44100));
            ASSERT_EQ(sum[static_cast<std::size_t>(i)], expected.sum) << count << " " << i;
            ASSERT_EQ(pair[static_cast<std::size_t>(i)], expected.pair) << count << " " << i;
        }
        for (int n = 0; n < SquareOscillatorBank::kSquareCount; ++n)
            ASSERT_EQ(this->bank.template lane<T>().phases[n], stepped.lane<T>().phases[n]);
    }
}

// Runs at each rate, one rate after another on the same bank, give exactly the steps taken one by one:
// the run decides each wrap from where the phase starts, which must match the wrap of the moved phase.
TYPED_TEST(SquareOscillatorBankTyped, RunsAtEveryRateGiveTheMixesOfSingleSteps)
{
    using T = TypeParam;
    SquareOscillatorBank stepped;
    std::vector<T> sum(256);
    std::vector<T> pair(256);
    for (const T rate : {T(44100), T(8000), T(11025), T(48000), T(96000), T(192000), T(22050)}) {
        const T invSampleRate = T(1) / rate;
        for (std::int32_t frame = 0; frame < 20000;) {
            const std::int32_t count = 1 + frame % 256;
            this->bank.template processRun<T>(T(1), invSampleRate, sum.data(), pair.data(), count);
            for (std::int32_t i = 0; i < count; ++i) {
                const auto expected = stepBank<T>(stepped, invSampleRate);
                ASSERT_EQ(sum[static_cast<std::size_t>(i)], expected.sum) << rate << " " << frame + i;
                ASSERT_EQ(pair[static_cast<std::size_t>(i)], expected.pair) << rate << " " << frame + i;
            }
            for (int n = 0; n < SquareOscillatorBank::kSquareCount; ++n)
                ASSERT_EQ(this->bank.template lane<T>().phases[n], stepped.lane<T>().phases[n]) << rate;
            frame += count;
        }
    }
}

// The wrap threshold is the first phase from which a step reaches one cycle: from the value just below
// it the step stays below one cycle. Advances of the six squares at rates from 8 to 192 kHz, and the
// extremes.
TYPED_TEST(SquareOscillatorBankTyped, WrapThresholdIsTheFirstPhaseThatWraps)
{
    using T = TypeParam;
    std::vector<T> advances = {T(0), T(1e-30), T(0.5), T(0.999), T(1), T(3)};
    for (const T rate : {T(8000), T(11025), T(44100), T(48000), T(96000), T(192000)})
        for (const T frequency :
             {T(540.54054054), T(800), T(148.5442662), T(865.0519031), T(1050.420168), T(583.56676)})
            advances.push_back(frequency * (T(1) / rate));
    for (const T advance : advances) {
        const T threshold = SquareOscillatorBank::wrapThreshold(advance);
        ASSERT_GE(threshold, T(0)) << advance;
        ASSERT_LE(threshold, T(1)) << advance;
        EXPECT_GE(threshold + advance, T(1)) << advance;
        if (threshold > T(0)) {
            EXPECT_LT(std::nextafter(threshold, T(0)) + advance, T(1)) << advance;
        }
    }
}

// Every entry of the mix table equals the mixes a step forms from the same six squares at run time.
TYPED_TEST(SquareOscillatorBankTyped, MixTableMatchesTheSumsOfItsSquares)
{
    using T = TypeParam;
    for (unsigned mask = 0; mask < 64; ++mask) {
        volatile T squares[6] = {};
        for (unsigned n = 0; n < 6; ++n)
            squares[n] = (mask >> n & 1u) != 0 ? T(0.5) : T(-0.5);
        T total = squares[0];
        for (int n = 1; n < 6; ++n)
            total += squares[n];
        const SquareMix<T>& mix = kSquareMixes<T>[mask];
        EXPECT_EQ(mix.pair, squares[0] + squares[1]) << mask;
        EXPECT_EQ(mix.sum, T(0.4) * total) << mask;
    }
}

TEST(SquareOscillatorBank, PrecisionsAdvanceOnlyTheirOwnPhases)
{
    SquareOscillatorBank bank;
    for (int n = 0; n < 40; ++n)
        bank.process(1.0f, 1.0f / 44100.0f);
    EXPECT_EQ(bank.pairOutputDouble(), 0.0);
    for (const double phase : bank.lane<double>().phases)
        EXPECT_EQ(phase, 0.0);
    bank.processDouble(1.0, 1.0 / 44100.0);
    EXPECT_EQ(bank.pairOutputDouble(), 1.0);
    EXPECT_EQ(bank.pairOutput(), 0.0f);
}

} // namespace
} // namespace korval
