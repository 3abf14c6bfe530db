// Tests of the high-pass and low-pass operations of the second-order filter, in both precisions.
#include "dsp/BiquadFilter.h"

#include "BiquadTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace korval {
namespace {

using korval::testing::builtTrigTable;
using korval::testing::halfRate;
using korval::testing::inverseRate;
using korval::testing::kFigureTolerance;
using korval::testing::normAt;

// Picks which operation stepFilter calls, so that one helper and one case table can serve both
// responses.
enum class Response { HighPass, LowPass };

// One step of the chosen operation at 44.1 kHz (or the given rate), in the precision of T.
template <typename T>
T stepFilter(BiquadFilter& filter, Response response, T x, T frequency, T resonance, T gain = T(1),
             double sampleRate = 44100.0)
{
    const T invSampleRate = inverseRate<T>(sampleRate);
    const T maxFrequency = halfRate<T>(sampleRate);
    const TrigTable& table = builtTrigTable();
    // The precision is settled at compile time and the response at run time. The gain reaches only
    // the high-pass calls; the low-pass calls take none, so a gain passed along with LowPass has
    // no effect.
    if constexpr (std::is_same_v<T, float>) {
        if (response == Response::HighPass)
            return filter.processHighPass(x, frequency, resonance, gain, invSampleRate, maxFrequency, table);
        return filter.processLowPass(x, frequency, resonance, invSampleRate, maxFrequency, table);
    } else {
        if (response == Response::HighPass)
            return filter.processHighPassDouble(x, frequency, resonance, gain, invSampleRate, maxFrequency,
                                                table);
        return filter.processLowPassDouble(x, frequency, resonance, invSampleRate, maxFrequency, table);
    }
}

// Each test gets a newly built filter, run once with float and once with double. lane() returns a
// reference into that filter, so what it shows changes with the next step, clear or reset.
template <typename T> class BiquadFilterTyped : public ::testing::Test {
protected:
    const BiquadFilterLane<T>& lane() const { return filter.template lane<T>(); }
    BiquadFilter filter;
};

using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(BiquadFilterTyped, Precisions);

// One set of arguments with the coefficients expected from it. The index is the table entry the
// frequency should truncate to, and the figures are rounded to six decimals.
struct CoefficientCase {
    Response response;
    double frequency;
    double resonance;
    int index;
    double a1, a2, b1, b0;
};

TYPED_TEST(BiquadFilterTyped, CoefficientsAt44100Hz)
{
    using T = TypeParam;
    // The entry is frequency / 44100 * 4096 with the fraction dropped: 7500 Hz gives 696.6, so
    // 696, and 2000 Hz gives 185.8, so 185. In the high-pass b0 is minus half of b1, in the
    // low-pass plus half. The low-pass figures already include its gain of 1 - 0.35 * 0.5 = 0.825.
    const CoefficientCase cases[] = {
        {Response::HighPass, 7500.0, 0.0, 696, -0.514036, 0.066058, -0.790047, 0.395024},
        {Response::LowPass, 2000.0, 0.5, 185, -1.879523, 0.957832, 0.032303, 0.016151},
    };
    for (const CoefficientCase& c : cases) {
        BiquadFilter filter;
        // A single step with zero input is enough, because a new filter has no matching arguments
        // stored and computes its coefficients on the first call.
        stepFilter<T>(filter, c.response, T(0), static_cast<T>(c.frequency), static_cast<T>(c.resonance));
        const BiquadFilterLane<T>& lane = filter.template lane<T>();
        // Exact equality proves which table entry was read; a neighbouring entry would give a
        // different norm. The other coefficients are compared only to the accuracy of the listed
        // figures.
        EXPECT_EQ(lane.norm, normAt<T>(c.index, static_cast<T>(c.resonance))) << c.frequency;
        EXPECT_NEAR(lane.a1, c.a1, kFigureTolerance<T>) << c.frequency;
        EXPECT_NEAR(lane.a2, c.a2, kFigureTolerance<T>) << c.frequency;
        EXPECT_NEAR(lane.b1, c.b1, kFigureTolerance<T>) << c.frequency;
        EXPECT_NEAR(lane.b0, c.b0, kFigureTolerance<T>) << c.frequency;
    }
}

// Below 100 Hz the cutoff is held at 100 Hz (table entry 9, 96.9 Hz realised at 44.1 kHz); above
// maxFrequency at maxFrequency, which at half the sample rate is entry N/2.
TYPED_TEST(BiquadFilterTyped, CutoffIsHeldBetween100HzAndMaxFrequency)
{
    using T = TypeParam;
    struct LimitCase {
        double frequency;
        int index;
    };
    // 100 Hz lies at 100 / 44100 * 4096 = 9.3, hence entry 9 for everything at or below it, a
    // negative request included.
    const LimitCase cases[] = {{50.0, 9},       {-20.0, 9},      {100.0, 9},
                               {22050.0, 2048}, {30000.0, 2048}, {1e9, 2048}};
    for (const Response response : {Response::HighPass, Response::LowPass}) {
        for (const LimitCase& c : cases) {
            BiquadFilter filter;
            stepFilter<T>(filter, response, T(0), static_cast<T>(c.frequency), T(0.25));
            EXPECT_EQ(filter.template lane<T>().norm, normAt<T>(c.index, T(0.25))) << c.frequency;
            // The filter remembers the frequency as requested, not the held one, since its change
            // check compares requests.
            EXPECT_EQ(filter.template lane<T>().lastFrequency, static_cast<T>(c.frequency));
        }
    }
}

// Steps one filter through a chain of argument changes, so each check depends on the coefficients
// the steps before it left behind. The order of the calls matters.
TYPED_TEST(BiquadFilterTyped, CoefficientsFollowFrequencyAndResonanceButNotGainAlone)
{
    using T = TypeParam;
    stepFilter<T>(this->filter, Response::HighPass, T(0), T(440), T(0.5), T(1));
    // Kept as a copy, because the next step could overwrite the lane.
    const T b1AtGainOne = this->lane().b1;
    stepFilter<T>(this->filter, Response::HighPass, T(0), T(440), T(0.5), T(2));
    EXPECT_EQ(this->lane().b1, b1AtGainOne);
    // A resonance change recomputes, and the new gain enters with it.
    stepFilter<T>(this->filter, Response::HighPass, T(0), T(440), T(0.25), T(2));
    const T b1AtGainTwo = this->lane().b1;
    // Ruling out the norm of the old resonance shows that the coefficients really were recomputed.
    // 440 Hz lies at position 40.9, hence entry 40 in both lines.
    EXPECT_NE(this->lane().norm, normAt<T>(40, T(0.5)));
    EXPECT_EQ(this->lane().norm, normAt<T>(40, T(0.25)));
    // After a reset the same arguments recompute, so a pending gain change takes effect.
    this->filter.reset();
    stepFilter<T>(this->filter, Response::HighPass, T(0), T(440), T(0.25), T(3));
    // b1 scales with the gain, so going from 2 to 3 multiplies it by 1.5. The tolerance is
    // relative to b1 because the product may round differently.
    EXPECT_NEAR(this->lane().b1, b1AtGainTwo * T(1.5), static_cast<double>(std::abs(b1AtGainTwo)) * 1e-6);
    // A frequency change recomputes too.
    stepFilter<T>(this->filter, Response::HighPass, T(0), T(880), T(0.25), T(3));
    EXPECT_EQ(this->lane().norm, normAt<T>(81, T(0.25)));
}

// The low-pass passes DC at 1 - 0.35 * resonance; the high-pass passes the Nyquist frequency at `gain`.
TYPED_TEST(BiquadFilterTyped, PassbandGainsFollowResonanceAndGain)
{
    using T = TypeParam;
    for (const T resonance : {T(0), T(0.5), T(1)}) {
        BiquadFilter lowPass;
        BiquadFilter highPass;
        T low = T(0);
        T high = T(0);
        // The last pass has n = 19999, which is odd, so the high-pass input ends on -1 and the
        // expected output is -0.8. The low-pass at resonance 0.5 should end on 1 - 0.175 = 0.825.
        // The long run lets the start-up transient die away first.
        for (int n = 0; n < 20000; ++n) {
            low = stepFilter<T>(lowPass, Response::LowPass, T(1), T(2000), resonance);
            high = stepFilter<T>(highPass, Response::HighPass, (n % 2) ? T(-1) : T(1), T(2000), resonance,
                                 T(0.8));
        }
        EXPECT_NEAR(low, T(1) - T(0.35) * resonance, 1e-5) << resonance;
        EXPECT_NEAR(high, T(-0.8), 1e-5) << resonance;
    }
}

TYPED_TEST(BiquadFilterTyped, LowPassFromAStepSettlesToExactZeros)
{
    using T = TypeParam;
    // Fills the history with a settled step before the input drops to zero.
    for (int n = 0; n < 500; ++n)
        stepFilter<T>(this->filter, Response::LowPass, T(1), T(2000), T(0));
    T y = T(1);
    for (int n = 0; n < 5000; ++n)
        y = stepFilter<T>(this->filter, Response::LowPass, T(0), T(2000), T(0));
    // Exact zero is reachable because tiny outputs are stored as 0: once y1 and y2 are both 0 and
    // the inputs are 0, nothing is left to feed the next output.
    EXPECT_EQ(y, T(0));
    EXPECT_EQ(this->lane().y1, T(0));
    EXPECT_EQ(this->lane().y2, T(0));
}

// Only the stored feedback is flushed: whenever an output falls inside +-1e-16 the filter remembers
// 0, while the output field shows the value itself.
TYPED_TEST(BiquadFilterTyped, FlushesStoredFeedbackButNotOutput)
{
    using T = TypeParam;
    bool sawTinyOutput = false;
    for (int n = 0; n < 3000; ++n) {
        // The first 50 inputs repeat -2, 0, 2, -1, 1, which average to zero; after that the filter
        // rings out on silence.
        const T x = n < 50 ? T((n * 7) % 5) - T(2) : T(0);
        const T y = stepFilter<T>(this->filter, Response::HighPass, x, T(3000), T(0.9));
        ASSERT_EQ(this->filter.template lane<T>().output, y);
        // Both comparisons are strict, so a value of exactly 1e-16 in size would still be stored
        // unchanged.
        const bool tiny = y > -T(1e-16) && y < T(1e-16);
        ASSERT_EQ(this->lane().y1, tiny ? T(0) : y) << n;
        sawTinyOutput = sawTinyOutput || (tiny && y != T(0));
    }
    // Without at least one tiny but nonzero output, the loop would never have exercised the flush
    // and its checks would prove nothing.
    EXPECT_TRUE(sawTinyOutput);
}

TYPED_TEST(BiquadFilterTyped, ClearHistoryKeepsOutputArgumentsAndCoefficientsResetClearsOutput)
{
    using T = TypeParam;
    for (int n = 0; n < 10; ++n)
        stepFilter<T>(this->filter, Response::LowPass, T(1), T(1000), T(0.3));
    // This must be a copy: a reference would follow the filter and compare the lane with itself.
    const BiquadFilterLane<T> before = this->lane();
    this->filter.clearHistory();
    EXPECT_EQ(this->lane().x1, T(0));
    EXPECT_EQ(this->lane().x2, T(0));
    EXPECT_EQ(this->lane().y1, T(0));
    EXPECT_EQ(this->lane().y2, T(0));
    EXPECT_EQ(this->lane().output, before.output);
    EXPECT_EQ(this->lane().lastFrequency, T(1000));
    EXPECT_EQ(this->lane().b1, before.b1);

    this->filter.reset();
    EXPECT_EQ(this->lane().output, T(0));
    // -1 differs from any ordinary frequency or resonance, so the next such call recomputes. Until
    // then the old coefficients remain, as the b1 check shows.
    EXPECT_EQ(this->lane().lastFrequency, T(-1));
    EXPECT_EQ(this->lane().lastResonance, T(-1));
    EXPECT_EQ(this->lane().b1, before.b1);
}

// Stepping in float must leave the double lane in its initial state, with -1 as the stored
// frequency and 0 as output. Only after its own step does the double output match the float one,
// to within rounding.
TEST(BiquadFilter, EachPrecisionStepsOnlyItsOwnLane)
{
    BiquadFilter filter;
    stepFilter<float>(filter, Response::LowPass, 1.0f, 1000.0f, 0.3f);
    EXPECT_EQ(filter.lane<double>().lastFrequency, -1.0);
    EXPECT_EQ(filter.outputDouble(), 0.0);
    stepFilter<double>(filter, Response::LowPass, 1.0, 1000.0, 0.3);
    EXPECT_NEAR(filter.outputDouble(), static_cast<double>(filter.output()), 1e-6);
}

} // namespace
} // namespace korval
