// Filters stepped side by side in vector lanes give exactly the samples and the state they give when
// each is stepped alone, in both precisions.
#include "dsp/FilterBank.h"

#include "BiquadTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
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

template <typename T> class FilterBankTyped : public ::testing::Test {
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(FilterBankTyped, Precisions);

TYPED_TEST(FilterBankTyped, BandPassesSideBySideMatchTheFiltersAlone)
{
    using T = TypeParam;
    constexpr std::size_t kFilters = 3;
    constexpr std::int32_t kFrames = 3000;
    const T frequencies[kFilters] = {T(250), T(5000), T(17000)};
    const T resonances[kFilters] = {T(0.1), T(0.35), T(0.02)};
    std::array<BandPassFilter, kFilters> alone{};
    std::array<BandPassFilter, kFilters> together{};
    for (std::size_t k = 0; k < kFilters; ++k) {
        alone[k].update(frequencies[k], resonances[k], inverseRate<T>(44100.0), halfRate<T>(44100.0),
                        builtTrigTable());
        together[k] = alone[k];
    }
    using Bank = BandPassBank<T, kFilters>;
    std::vector<T> inputs(kFrames * Bank::kSlots, T(0));
    std::vector<T> outputs(kFrames * Bank::kSlots, T(0));
    for (std::size_t k = 0; k < kFilters; ++k) {
        const std::vector<T> signal = testSignal<T>(static_cast<std::uint32_t>(k + 1), kFrames);
        for (std::int32_t i = 0; i < kFrames; ++i)
            inputs[static_cast<std::size_t>(i) * Bank::kSlots + k] = signal[static_cast<std::size_t>(i)];
    }
    Bank bank({&together[0], &together[1], &together[2]});
    bank.processRun(inputs.data(), outputs.data(), kFrames);
    bank.store();
    for (std::size_t k = 0; k < kFilters; ++k) {
        for (std::int32_t i = 0; i < kFrames; ++i) {
            const std::size_t slot = static_cast<std::size_t>(i) * Bank::kSlots + k;
            const T expected = alone[k].template processUpdated<T>(inputs[slot]);
            ASSERT_TRUE(sameBits(outputs[slot], expected)) << "filter " << k << " frame " << i;
        }
        EXPECT_TRUE(sameHistory<T>(alone[k], together[k])) << "filter " << k;
    }
}

// One input into every lane and one lane's filter swept, in whole runs: the swept lane's coefficients
// formed for every frame first, then one pass; two runs, with the filter updated to the last frame's
// centre in between as the ride does.
TYPED_TEST(FilterBankTyped, SweptLaneRunsMatchUpdatesBeforeEveryFrame)
{
    using T = TypeParam;
    const T rate = inverseRate<T>(44100.0);
    const T half = halfRate<T>(44100.0);
    const auto centre = [](std::int32_t i) { return T(21000) - T(7.5) * static_cast<T>(i); };
    std::array<BandPassFilter, 3> alone{};
    alone[0].update(T(12000), T(0.25), rate, half, builtTrigTable());
    alone[1].update(centre(0), T(0.02), rate, half, builtTrigTable());
    alone[2].update(T(5000), T(0.025), rate, half, builtTrigTable());
    std::array<BandPassFilter, 3> together = alone;
    const std::vector<T> signal = testSignal<T>(41, 2 * static_cast<std::int32_t>(kMaxTestRun));
    using Bank = BandPassBank<T, 3>;
    constexpr std::size_t kLanes = Bank::Lanes::kLanes;
    const std::int32_t runs[][2] = {{0, 200}, {200, 256}}; // first frame and frame count of each run
    for (const auto& run : runs) {
        const std::int32_t first = run[0];
        const std::int32_t count = run[1];
        std::int32_t entries[kMaxTestRun];
        BandPassFilter probe = together[1];
        for (std::int32_t i = 0; i < count; ++i) {
            probe.update(centre(first + i), T(0.02), rate, half, builtTrigTable());
            entries[i] = probe.template lane<T>().coefficientIndex;
        }
        T g[kMaxTestRun * kLanes], a1[kMaxTestRun * kLanes], a2[kMaxTestRun * kLanes];
        std::vector<T> outputs(kMaxTestRun * Bank::kSlots, T(0));
        Bank bank({&together[0], &together[1], &together[2]});
        bank.sweptCoefficientsRun(1, entries, builtTrigTable(), count, g, a1, a2);
        bank.processSameInputRunSwept(signal.data() + first, outputs.data(), count, 1, g, a1, a2);
        bank.store();
        together[1].update(centre(first + count - 1), T(0.02), rate, half, builtTrigTable());
        for (std::int32_t i = 0; i < count; ++i) {
            const T x = signal[static_cast<std::size_t>(first + i)];
            alone[1].update(centre(first + i), T(0.02), rate, half, builtTrigTable());
            for (std::size_t k = 0; k < 3; ++k) {
                const T expected = alone[k].template processUpdated<T>(x);
                ASSERT_TRUE(sameBits(outputs[static_cast<std::size_t>(i) * Bank::kSlots + k], expected))
                    << "filter " << k << " frame " << first + i;
            }
        }
    }
    for (std::size_t k = 0; k < 3; ++k) {
        const BandPassFilterLane<T>& a = alone[k].template lane<T>();
        const BandPassFilterLane<T>& b = together[k].template lane<T>();
        EXPECT_TRUE(sameHistory<T>(alone[k], together[k]) && a.coefficientIndex == b.coefficientIndex &&
                    sameBits(a.g, b.g))
            << k;
    }
}

TYPED_TEST(FilterBankTyped, BiquadsSideBySideMatchTheFiltersAlone)
{
    using T = TypeParam;
    constexpr std::size_t kFilters = 3;
    constexpr std::int32_t kFrames = 775; // the four runs below
    std::array<BiquadFilter, kFilters> alone{};
    alone[0].updateLowPass(T(250), T(2), inverseRate<T>(44100.0), halfRate<T>(44100.0), builtTrigTable());
    alone[1].updateHighPass(T(7500), T(0), T(1), inverseRate<T>(44100.0), halfRate<T>(44100.0),
                            builtTrigTable());
    alone[2].updateLowPass(T(15000), T(0.8), inverseRate<T>(44100.0), halfRate<T>(44100.0), builtTrigTable());
    std::array<BiquadFilter, kFilters> together = alone;
    using Bank = BiquadBank<T, kFilters>;
    std::vector<T> inputs(kFrames * Bank::kSlots, T(0));
    std::vector<T> outputs(kFrames * Bank::kSlots, T(0));
    for (std::size_t k = 0; k < kFilters; ++k) {
        const std::vector<T> signal = testSignal<T>(static_cast<std::uint32_t>(k + 7), kFrames);
        for (std::int32_t i = 0; i < kFrames; ++i)
            inputs[static_cast<std::size_t>(i) * Bank::kSlots + k] = signal[static_cast<std::size_t>(i)];
    }
    // Runs of the feed-forward part and then the feedback part stepped frame by frame, each run
    // starting from the state the last one stored. The input stops early in the second run (the rest
    // of its frames take zeros) and is absent from the third, which reaches the constant forward part.
    const std::int32_t runs[][3] = {{0, 256, 256}, {256, 256, 100}, {512, 256, 0}, {768, 7, 0}};
    for (const auto& run : runs) {
        const std::int32_t first = run[0];
        const std::int32_t count = run[1];
        const std::int32_t fed = run[2];
        for (std::int32_t i = first + fed; i < first + count; ++i)
            for (std::size_t k = 0; k < kFilters; ++k)
                inputs[static_cast<std::size_t>(i) * Bank::kSlots + k] = T(0);
        T* rows = outputs.data() + static_cast<std::size_t>(first) * Bank::kSlots;
        Bank bank({&together[0], &together[1], &together[2]});
        bank.forwardRun(inputs.data() + static_cast<std::size_t>(first) * Bank::kSlots, fed, count, rows);
        FeedbackLanes<T, kFilters> feedback = bank.feedback();
        for (std::int32_t i = 0; i < count; ++i)
            feedback.step(rows, i);
        bank.setFeedback(feedback);
        bank.store();
    }
    for (std::size_t k = 0; k < kFilters; ++k) {
        for (std::int32_t i = 0; i < kFrames; ++i) {
            const std::size_t slot = static_cast<std::size_t>(i) * Bank::kSlots + k;
            const T expected = alone[k].template processUpdated<T>(inputs[slot]);
            ASSERT_TRUE(sameBits(outputs[slot], expected)) << "filter " << k << " frame " << i;
        }
        EXPECT_TRUE(sameHistory<T>(alone[k], together[k])) << "filter " << k;
    }
}

// The feedback flush, written as a branch, gives the plain rule's value (0 below the threshold or
// beyond the bound in magnitude, and for NaN, else the value) bit for bit, around the threshold and
// the bound, at both zeros, for denormals, infinities and NaN, in every form; where the value runs
// away, the older stored output is cleared with it.
TYPED_TEST(FilterBankTyped, FeedbackFlushFollowsThePlainRule)
{
    using T = TypeParam;
    const T threshold = kFlushThreshold<T>;
    const T bound = kFeedbackBound<T>;
    const T infinity = std::numeric_limits<T>::infinity();
    const T values[] = {T(0),
                        -T(0),
                        threshold,
                        -threshold,
                        std::nextafter(threshold, T(0)),
                        -std::nextafter(threshold, T(0)),
                        std::nextafter(threshold, T(1)),
                        std::numeric_limits<T>::denorm_min(),
                        T(1),
                        T(-0.5),
                        bound,
                        -bound,
                        std::nextafter(bound, infinity),
                        -std::nextafter(bound, infinity),
                        std::nextafter(bound, T(0)),
                        std::numeric_limits<T>::max(),
                        infinity,
                        -infinity,
                        std::numeric_limits<T>::quiet_NaN(),
                        -std::numeric_limits<T>::quiet_NaN()};
    for (const T value : values) {
        const T magnitude = std::fabs(value);
        const T expected = magnitude < threshold || !(magnitude <= bound) ? T(0) : value;
        EXPECT_TRUE(sameBits(flushedFeedback(value), expected)) << value;
        // Moving two stored outputs on: the older takes the newer, or 0 where the value runs away.
        const bool runaway = !(magnitude <= bound);
        const T newerBefore = T(0.25);
        const T olderExpected = runaway ? T(0) : newerBefore;
        T newer = newerBefore;
        T older = T(-0.5);
        storeFeedback(value, newer, older);
        EXPECT_TRUE(sameBits(newer, expected)) << value;
        EXPECT_TRUE(sameBits(older, olderExpected)) << value;
        // The lane-wise form gives the same values in every lane.
        using Vector = SampleVector<T>;
        T lanes[Vector::kLanes];
        Vector newerLanes = Vector::all(newerBefore);
        Vector olderLanes = Vector::all(T(-0.5));
        Vector::storeFeedback(Vector::all(value), 1, newerLanes, olderLanes);
        T olderStored[Vector::kLanes];
        newerLanes.store(lanes);
        olderLanes.store(olderStored);
        for (std::size_t k = 0; k < Vector::kLanes; ++k) {
            EXPECT_TRUE(sameBits(lanes[k], expected)) << value;
            EXPECT_TRUE(sameBits(olderStored[k], olderExpected)) << value;
        }
    }
}

} // namespace
} // namespace korval
