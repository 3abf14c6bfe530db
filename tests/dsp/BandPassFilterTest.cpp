// Tests of the mono band-pass in both precisions.
#include "dsp/BandPassFilter.h"

#include "BiquadTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace korval {
namespace {

using korval::testing::builtTrigTable;
using korval::testing::halfRate;
using korval::testing::inverseRate;
using korval::testing::kFigureTolerance;
using korval::testing::normAt;

template <typename T>
T stepFilter(BandPassFilter& filter, T x, T frequency, T resonance, double sampleRate = 44100.0)
{
    const T invSampleRate = inverseRate<T>(sampleRate);
    const T maxFrequency = halfRate<T>(sampleRate);
    if constexpr (std::is_same_v<T, float>)
        return filter.process(x, frequency, resonance, invSampleRate, maxFrequency, builtTrigTable());
    else
        return filter.processDouble(x, frequency, resonance, invSampleRate, maxFrequency, builtTrigTable());
}

template <typename T> class BandPassFilterTyped : public ::testing::Test {
protected:
    const BandPassFilterLane<T>& lane() const { return filter.template lane<T>(); }
    BandPassFilter filter;
};

using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(BandPassFilterTyped, Precisions);

// The table entry of a held frequency is the general index rule applied to the held position, then held
// inside the table, for every frequency and limit, the odd ones included.
TYPED_TEST(BandPassFilterTyped, HeldFrequencyGivesTheEntryOfTheGeneralIndexRule)
{
    using T = TypeParam;
    const TrigTable& table = builtTrigTable();
    const auto size = static_cast<std::int32_t>(table.size());
    const T inf = std::numeric_limits<T>::infinity();
    const T nan = std::numeric_limits<T>::quiet_NaN();
    for (const double rate : {8000.0, 44100.0, 48000.0, 192000.0}) {
        const T inverse = inverseRate<T>(rate);
        for (const T maximum : {halfRate<T>(rate), T(3) * static_cast<T>(rate), T(-50), inf}) {
            for (T f : {T(-1), T(0), T(99.9), T(100), T(1000), halfRate<T>(rate), static_cast<T>(rate), inf,
                        -inf, nan}) {
                T limited = f < T(100) ? T(100) : (f > maximum ? maximum : f);
                const std::int32_t general =
                    clampIndex(indexOf(static_cast<T>(table.size()) * (limited * inverse)), 0, size);
                EXPECT_EQ(limitedTrigTableIndex(f, inverse, maximum, table), general)
                    << "f " << f << " max " << maximum << " rate " << rate;
            }
            // The same entries a run at a time, whole vectors and a remainder.
            std::vector<T> run;
            for (int k = -40; k < 3000; ++k)
                run.push_back(static_cast<T>(k) * static_cast<T>(rate) / T(4096) * T(0.5));
            for (T f : {T(-1), T(99.9), inf, -inf, nan})
                run.push_back(f);
            std::vector<std::int32_t> entries(run.size());
            limitedTrigTableIndexRun(run.data(), inverse, maximum, table, entries.data(),
                                     static_cast<std::int32_t>(run.size()));
            for (std::size_t k = 0; k < run.size(); ++k)
                ASSERT_EQ(entries[k], limitedTrigTableIndex(run[k], inverse, maximum, table)) << run[k];
            // Every entry's own position, where the odd ones step down.
            for (std::int32_t k = 0; k <= size / 2; k += 7) {
                const T f = static_cast<T>(k) / static_cast<T>(table.size()) * static_cast<T>(rate);
                const T limited = f < T(100) ? T(100) : (f > maximum ? maximum : f);
                EXPECT_EQ(limitedTrigTableIndex(f, inverse, maximum, table),
                          clampIndex(indexOf(static_cast<T>(table.size()) * (limited * inverse)), 0, size));
            }
        }
    }
}

TYPED_TEST(BandPassFilterTyped, CoefficientsAt1000HzAnd44100Hz)
{
    using T = TypeParam;
    stepFilter<T>(this->filter, T(0), T(1000), T(0.1));
    EXPECT_EQ(this->lane().norm, normAt<T>(92, T(0.1)));
    EXPECT_NEAR(this->lane().norm, 0.960273, kFigureTolerance<T>);
    EXPECT_NEAR(this->lane().a1, -1.901453, kFigureTolerance<T>);
    EXPECT_NEAR(this->lane().a2, 0.920547, kFigureTolerance<T>);
    EXPECT_NEAR(this->lane().g, 0.059590, kFigureTolerance<T>);
}

TYPED_TEST(BandPassFilterTyped, CentreIsHeldBetween100HzAndMaxFrequency)
{
    using T = TypeParam;
    struct LimitCase {
        double sampleRate;
        double frequency;
        int index;
    };
    // 50 Hz behaves as 100 Hz: entry 9, 96.9 Hz realised at 44.1 kHz. NaN passes both comparisons
    // untouched and reads entry 0.
    const LimitCase cases[] = {{44100.0, 50.0, 9},       {44100.0, 100.0, 9},      {44100.0, 22050.0, 2048},
                               {44100.0, 40000.0, 2048}, {48000.0, 30000.0, 2048}, {8000.0, 5000.0, 2048},
                               {44100.0, NAN, 0}};
    for (const LimitCase& c : cases) {
        BandPassFilter filter;
        stepFilter<T>(filter, T(0), static_cast<T>(c.frequency), T(0.5), c.sampleRate);
        EXPECT_EQ(filter.template lane<T>().norm, normAt<T>(c.index, T(0.5))) << c.frequency;
    }
}

// A maxFrequency beyond the sample rate is a caller's mistake; the index still stays inside the table.
TYPED_TEST(BandPassFilterTyped, MaxFrequencyAboveTheRateStillReadsInsideTheTable)
{
    using T = TypeParam;
    const T invSampleRate = inverseRate<T>(44100.0);
    if constexpr (std::is_same_v<T, float>)
        this->filter.process(0.0f, 1e9f, 0.5f, invSampleRate, 1e9f, builtTrigTable());
    else
        this->filter.processDouble(0.0, 1e9, 0.5, invSampleRate, 1e9, builtTrigTable());
    EXPECT_EQ(this->lane().norm, normAt<T>(4096, T(0.5)));
}

// Peak gain 5 * resonance + 1 at the table frequency, entry 92 = 990.5 Hz for a 1000 Hz centre.
TYPED_TEST(BandPassFilterTyped, PeakGainAtTheTableFrequencyGrowsWithResonance)
{
    using T = TypeParam;
    const double tableFrequency = 92.0 * 44100.0 / 4096.0;
    for (const T resonance : {T(0), T(0.1), T(1)}) {
        BandPassFilter filter;
        double inputPower = 0.0;
        double outputPower = 0.0;
        for (int n = 0; n < 60000; ++n) {
            const double x = std::sin(2.0 * 3.141592653589793 * tableFrequency * n / 44100.0);
            const auto y = static_cast<double>(stepFilter<T>(filter, static_cast<T>(x), T(1000), resonance));
            if (n >= 20000) {
                inputPower += x * x;
                outputPower += y * y;
            }
        }
        const double expected = 5.0 * static_cast<double>(resonance) + 1.0;
        EXPECT_NEAR(std::sqrt(outputPower / inputPower), expected, expected * 2e-3) << resonance;
    }
}

TYPED_TEST(BandPassFilterTyped, RecomputesOnChangedArgumentsAndAfterReset)
{
    using T = TypeParam;
    // Same arguments at another rate: nothing is recomputed, the 44.1 kHz coefficients stay.
    stepFilter<T>(this->filter, T(0), T(1000), T(0.1));
    stepFilter<T>(this->filter, T(0), T(1000), T(0.1), 22050.0);
    EXPECT_EQ(this->lane().norm, normAt<T>(92, T(0.1)));
    // Only the resonance changes: recomputed, still at the old rate's index.
    stepFilter<T>(this->filter, T(0), T(1000), T(0.2), 22050.0);
    EXPECT_EQ(this->lane().norm, normAt<T>(185, T(0.2)));
    // The first call after a reset recomputes whatever its arguments.
    stepFilter<T>(this->filter, T(0), T(1000), T(0.2), 44100.0);
    EXPECT_EQ(this->lane().norm, normAt<T>(185, T(0.2)));
    this->filter.reset();
    stepFilter<T>(this->filter, T(0), T(1000), T(0.2), 44100.0);
    EXPECT_EQ(this->lane().norm, normAt<T>(92, T(0.2)));
    // A NaN argument always counts as changed.
    stepFilter<T>(this->filter, T(0), T(NAN), T(0.2), 44100.0);
    stepFilter<T>(this->filter, T(0), T(NAN), T(0.2), 22050.0);
    EXPECT_EQ(this->lane().norm, normAt<T>(0, T(0.2)));
    EXPECT_TRUE(std::isnan(this->lane().lastFrequency));
}

// Only the stored feedback is flushed; a resonant band-pass may keep a tiny ring in its output field
// after its input stops, so the test does not wait for exact zeros.
TYPED_TEST(BandPassFilterTyped, FlushesStoredFeedbackButNotOutput)
{
    using T = TypeParam;
    bool sawTinyOutput = false;
    for (int n = 0; n < 20000; ++n) {
        const T x = n < 50 ? T((n * 7) % 5) - T(2) : T(0);
        const T y = stepFilter<T>(this->filter, x, T(1250), T(0.3));
        ASSERT_EQ(this->lane().output, y);
        const bool tiny = y > -T(1e-16) && y < T(1e-16);
        ASSERT_EQ(this->lane().y1, tiny ? T(0) : y) << n;
        sawTinyOutput = sawTinyOutput || (tiny && y != T(0));
    }
    EXPECT_TRUE(sawTinyOutput);
    EXPECT_LT(std::abs(this->lane().output), T(1e-14));
}

TYPED_TEST(BandPassFilterTyped, ClearHistoryKeepsOutputArgumentsAndCoefficientsResetClearsOutput)
{
    using T = TypeParam;
    for (int n = 0; n < 10; ++n)
        stepFilter<T>(this->filter, T(1), T(1000), T(0.3));
    const BandPassFilterLane<T> before = this->lane();
    this->filter.clearHistory();
    EXPECT_EQ(this->lane().x1, T(0));
    EXPECT_EQ(this->lane().x2, T(0));
    EXPECT_EQ(this->lane().y1, T(0));
    EXPECT_EQ(this->lane().y2, T(0));
    EXPECT_EQ(this->lane().output, before.output);
    EXPECT_EQ(this->lane().lastResonance, T(0.3));
    EXPECT_EQ(this->lane().g, before.g);

    this->filter.reset();
    EXPECT_EQ(this->lane().output, T(0));
    EXPECT_EQ(this->lane().lastFrequency, T(-1));
    EXPECT_EQ(this->lane().lastResonance, T(-1));
    EXPECT_EQ(this->lane().g, before.g);
}

} // namespace
} // namespace korval
