// Tests of the two-channel band-pass in both precisions.
#include "dsp/StereoBandPassFilter.h"

#include "dsp/BandPassFilter.h"

#include "BiquadTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace korval {
namespace {

using korval::testing::builtTrigTable;
using korval::testing::halfRate;
using korval::testing::inverseRate;
using korval::testing::normAt;

// The scalar type picks the entry point: float goes through process, double through processDouble.
// The sample rate stays a double here and is turned into an inverse rate of type T, so both lanes
// are driven from the same nominal rate.
template <typename T>
void stepFilter(StereoBandPassFilter& filter, T left, T right, T frequency, T resonance,
                double sampleRate = 44100.0)
{
    if constexpr (std::is_same_v<T, float>)
        filter.process(left, right, frequency, resonance, inverseRate<T>(sampleRate), builtTrigTable());
    else
        filter.processDouble(left, right, frequency, resonance, inverseRate<T>(sampleRate), builtTrigTable());
}

// The mono filter also takes half the sample rate as an argument, which the stereo calls do
// without. It is fixed at 44100 Hz here, so a comparison holds only against stereo steps that keep
// the default rate.
template <typename T> T monoStep(BandPassFilter& filter, T x, T frequency, T resonance)
{
    if constexpr (std::is_same_v<T, float>)
        return filter.process(x, frequency, resonance, inverseRate<T>(44100.0), halfRate<T>(44100.0),
                              builtTrigTable());
    else
        return filter.processDouble(x, frequency, resonance, inverseRate<T>(44100.0), halfRate<T>(44100.0),
                                    builtTrigTable());
}

// Gives each test a fresh filter, and lane() reads the state of the precision under test. Tests
// reach both through this->, because the fixture is a base class that depends on the type
// parameter.
template <typename T> class StereoBandPassFilterTyped : public ::testing::Test {
protected:
    const StereoBandPassFilterLane<T>& lane() const { return filter.template lane<T>(); }
    StereoBandPassFilter filter;
};

using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(StereoBandPassFilterTyped, Precisions);

// Each channel is the mono band-pass, sample for sample, with the shared coefficients.
TYPED_TEST(StereoBandPassFilterTyped, EachChannelMatchesTheMonoBandPass)
{
    using T = TypeParam;
    BandPassFilter left;
    BandPassFilter right;
    for (int n = 0; n < 2000; ++n) {
        // The change at step 1000 moves the table position from 1250 * 4096 / 44100 = 116.1 to
        // 58.05. New coefficients therefore have to take effect in the middle of a run, with the
        // history carried over.
        const T frequency = n < 1000 ? T(1250) : T(625);
        // The inputs repeat after 7 and 3 steps and differ between the sides, so swapped or mixed
        // channels would show up as a mismatch.
        const T xLeft = T((n * 13) % 7) - T(3);
        const T xRight = n % 3 == 0 ? T(1) : T(-0.5);
        stepFilter<T>(this->filter, xLeft, xRight, frequency, T(0.01175));
        ASSERT_EQ(this->lane().left.output, monoStep<T>(left, xLeft, frequency, T(0.01175))) << n;
        ASSERT_EQ(this->lane().right.output, monoStep<T>(right, xRight, frequency, T(0.01175))) << n;
    }
    // One mono filter is enough for this check, as both mono filters received the same frequency
    // and resonance.
    EXPECT_EQ(this->lane().g, left.template lane<T>().g);
    EXPECT_EQ(this->lane().a1, left.template lane<T>().a1);
}

// No lower limit; the centre is held at half the sample rate from above, and whatever the frequency
// (negative, NaN, infinite, above the rate) the index stays inside the table.
TYPED_TEST(StereoBandPassFilterTyped, IndexStaysInsideTheTableForAnyFrequency)
{
    using T = TypeParam;
    constexpr double infinity = std::numeric_limits<double>::infinity();
    // The index cannot be read from the filter, so each case names the expected one and the test
    // compares the norm computed from it.
    struct IndexCase {
        double sampleRate;
        double frequency;
        int index;
    };
    // The position is frequency * 4096 / sampleRate, rounded down: 50 Hz at 44100 gives 4.64, so
    // 4, and 2500 Hz at 4000 gives 2560, held at 2048. For 1e12 Hz it would be about 9.3e10, too
    // large for a 32-bit index, so the limit has to act before the conversion to an integer.
    const IndexCase cases[] = {
        {44100.0, 50.0, 4},       {44100.0, 1000.0, 92}, {44100.0, 22050.0, 2048},  {44100.0, 30000.0, 2048},
        {44100.0, 44100.0, 2048}, {44100.0, 1e12, 2048}, {44100.0, infinity, 2048}, {4000.0, 2500.0, 2048},
        {44100.0, 0.0, 0},        {44100.0, -1000.0, 0}, {44100.0, -infinity, 0},   {44100.0, NAN, 0},
    };
    for (const IndexCase& c : cases) {
        // A new filter for each case keeps a norm left by the previous case from satisfying the
        // check.
        StereoBandPassFilter filter;
        stepFilter<T>(filter, T(0), T(0), static_cast<T>(c.frequency), T(0.01175), c.sampleRate);
        EXPECT_EQ(filter.template lane<T>().norm, normAt<T>(c.index, T(0.01175)))
            << c.frequency << " Hz at " << c.sampleRate;
    }
}

// At a 4 kHz host rate the clap's centre can pass half the rate; held at half the rate, the filter
// stays bounded on noise instead of growing to infinity.
TYPED_TEST(StereoBandPassFilterTyped, StaysBoundedWithCentreAboveHalfTheRate)
{
    using T = TypeParam;
    std::uint32_t state = 1;
    T largest = T(0);
    for (int n = 0; n < 100000; ++n) {
        // The unsigned arithmetic wraps modulo 2^32, which makes the noise the same on each run.
        // Bits 16 to 30 give 0 to 32767, so the noise spans -1 to just above 1.
        state = state * 214013u + 2531011u;
        const T noise = static_cast<T>((state >> 16) & 0x7FFF) / T(16383) - T(1);
        stepFilter<T>(this->filter, noise, noise, T(2500), T(0.01175), 4000.0);
        largest = std::max(largest, std::abs(this->lane().left.output));
    }
    // std::max drops a NaN output, because largest < NaN is false. The last output is therefore
    // checked separately from the peak.
    EXPECT_TRUE(std::isfinite(this->lane().left.output));
    EXPECT_LT(largest, T(1));
}

// A change of frequency or resonance triggers new coefficients, but a change of sample rate alone
// does not. A caller that changes the rate must call reset() for it to take effect with unchanged
// arguments.
TYPED_TEST(StereoBandPassFilterTyped, RecomputesOnChangedArgumentsAndAfterReset)
{
    using T = TypeParam;
    stepFilter<T>(this->filter, T(0), T(0), T(1000), T(0.1));
    stepFilter<T>(this->filter, T(0), T(0), T(1000), T(0.1), 22050.0);
    // The norm still belongs to index 92, from 1000 * 4096 / 44100 = 92.9, although the step was
    // made at 22050 Hz.
    EXPECT_EQ(this->lane().norm, normAt<T>(92, T(0.1)));
    // The new resonance forces the recomputation, which now also picks up the lower rate: 1000 *
    // 4096 / 22050 = 185.8, so index 185.
    stepFilter<T>(this->filter, T(0), T(0), T(1000), T(0.2), 22050.0);
    EXPECT_EQ(this->lane().norm, normAt<T>(185, T(0.2)));
    this->filter.reset();
    stepFilter<T>(this->filter, T(0), T(0), T(1000), T(0.2), 44100.0);
    EXPECT_EQ(this->lane().norm, normAt<T>(92, T(0.2)));
}

TYPED_TEST(StereoBandPassFilterTyped, ResetClearsBothChannelsAndOutputs)
{
    using T = TypeParam;
    for (int n = 0; n < 10; ++n)
        stepFilter<T>(this->filter, T(1), T(-1), T(1250), T(0.3));
    // Reset leaves the coefficients in place and sets the remembered arguments to -1, so the next
    // step with ordinary arguments sees a change and recomputes them.
    const T g = this->lane().g;
    this->filter.reset();
    const StereoBandPassFilterLane<T>& lane = this->lane();
    for (const T value : {lane.left.x1, lane.left.x2, lane.left.y1, lane.left.y2, lane.right.x1,
                          lane.right.x2, lane.right.y1, lane.right.y2, lane.left.output, lane.right.output})
        EXPECT_EQ(value, T(0));
    EXPECT_EQ(lane.lastFrequency, T(-1));
    EXPECT_EQ(lane.lastResonance, T(-1));
    EXPECT_EQ(lane.g, g);
}

// The double lane must still be in its initial state after a float step. Once both lanes have
// taken one step from rest with equal input, they agree to within single-precision rounding.
TEST(StereoBandPassFilter, EachPrecisionStepsOnlyItsOwnLane)
{
    StereoBandPassFilter filter;
    filter.process(1.0f, -1.0f, 1250.0f, 0.3f, 1.0f / 44100.0f, builtTrigTable());
    EXPECT_EQ(filter.leftOutputDouble(), 0.0);
    EXPECT_EQ(filter.lane<double>().lastFrequency, -1.0);
    filter.processDouble(1.0, -1.0, 1250.0, 0.3, 1.0 / 44100.0, builtTrigTable());
    EXPECT_NEAR(filter.leftOutputDouble(), static_cast<double>(filter.leftOutput()), 1e-7);
    EXPECT_NEAR(filter.rightOutputDouble(), static_cast<double>(filter.rightOutput()), 1e-7);
}

} // namespace
} // namespace korval
