// Runs of one filter, or two in series, that go on while the voice sounds give exactly the samples and
// the state of one processUpdated() call per frame, in both precisions.
#include "dsp/FilterRun.h"

#include "BiquadTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace korval {
namespace {

using korval::testing::builtTrigTable;
using korval::testing::halfRate;
using korval::testing::inverseRate;
using korval::testing::sameBits;
using korval::testing::sameHistory;
using korval::testing::testSignal;

constexpr std::size_t kMaxTestRun = 256;

template <typename T> class FilterRunTyped : public ::testing::Test {
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(FilterRunTyped, Precisions);

// A band-pass and a low- and a high-pass biquad, each twice: one copy stepped sample by sample, one
// run by run.
template <typename T> struct RunFilters {
    RunFilters()
    {
        const T rate = inverseRate<T>(44100.0);
        const T half = halfRate<T>(44100.0);
        bandAlone.update(T(9000), T(0.09), rate, half, builtTrigTable());
        bandRun = bandAlone;
        biquadAlone[0].updateLowPass(T(15000), T(0.012), rate, half, builtTrigTable());
        biquadAlone[1].updateHighPass(T(5000), T(0.012), T(1), rate, half, builtTrigTable());
        biquadRunning = biquadAlone;
    }

    // Both copies of each filter end with the same history and last output, bit for bit.
    void expectSameHistories() const
    {
        EXPECT_TRUE(sameHistory<T>(bandAlone, bandRun));
        for (std::size_t k = 0; k < 2; ++k)
            EXPECT_TRUE(sameHistory<T>(biquadAlone[k], biquadRunning[k])) << "biquad " << k;
    }

    BandPassFilter bandAlone;
    BandPassFilter bandRun;
    std::array<BiquadFilter, 2> biquadAlone{};
    std::array<BiquadFilter, 2> biquadRunning{};
};

// Runs that go on while a per-frame callback says so (stopping at once, part-way, at the end, or never)
// give the samples and the state of one processUpdated() call per frame filtered, and call the
// callback once per frame in order, up to and including the frame it stops at.
TYPED_TEST(FilterRunTyped, RunsWhileCallbackAgreesMatchSampleBySampleSteps)
{
    using T = TypeParam;
    struct Run {
        std::int32_t length;
        std::int32_t stop; // the first frame the callback refuses
    };
    const Run runs[] = {{5, 5},     {4, 0},   {1, 1},  {9, 2}, {3, 1},
                        {256, 256}, {64, 17}, {7, 99}, {2, 2}, {13, 12}};
    std::int32_t total = 0;
    for (const Run& run : runs)
        total += run.length;
    const std::vector<T> signal = testSignal<T>(11, total);
    RunFilters<T> filters;
    auto& [bandAlone, bandRun, biquadAlone, biquadRunning] = filters;

    std::vector<T> band(kMaxTestRun), low(kMaxTestRun), high(kMaxTestRun);
    std::int32_t at = 0;
    for (const Run& run : runs) {
        const T* x = signal.data() + at;
        std::vector<std::int32_t> bandCalls, seriesCalls;
        const std::int32_t banded =
            bandPassRunWhile(bandRun, x, band.data(), run.length, [&](std::int32_t i) {
                bandCalls.push_back(i);
                return i < run.stop;
            });
        const std::int32_t filtered = biquadSeriesRunWhile(biquadRunning[0], biquadRunning[1], x, low.data(),
                                                           high.data(), run.length, [&](std::int32_t i) {
                                                               seriesCalls.push_back(i);
                                                               return i < run.stop;
                                                           });
        const std::int32_t expected = run.stop < run.length ? run.stop : run.length;
        ASSERT_EQ(banded, expected);
        ASSERT_EQ(filtered, expected);
        const std::size_t calls = static_cast<std::size_t>(run.stop < run.length ? run.stop + 1 : run.length);
        ASSERT_EQ(bandCalls.size(), calls);
        ASSERT_EQ(seriesCalls.size(), calls);
        for (std::size_t k = 0; k < calls; ++k)
            ASSERT_TRUE(bandCalls[k] == static_cast<std::int32_t>(k) &&
                        seriesCalls[k] == static_cast<std::int32_t>(k));
        for (std::int32_t i = 0; i < expected; ++i) {
            const auto k = static_cast<std::size_t>(i);
            ASSERT_TRUE(sameBits(band[k], bandAlone.template processUpdated<T>(x[i]))) << "frame " << at + i;
            const T l = biquadAlone[0].template processUpdated<T>(x[i]);
            ASSERT_TRUE(sameBits(low[k], l)) << "frame " << at + i;
            ASSERT_TRUE(sameBits(high[k], biquadAlone[1].template processUpdated<T>(l)))
                << "frame " << at + i;
        }
        at += run.length;
    }
    filters.expectSameHistories();
}

} // namespace
} // namespace korval
