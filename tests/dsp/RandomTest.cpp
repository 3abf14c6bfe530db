/*
 * Checks an integer generator and the noise, unit and jitter values derived from its draws. Two
 * tests draw in new threads to see the sequence from its start; the others set the state, draw,
 * and put the saved state back at the end. stateBeforeDraw() runs one generator step backwards, so
 * a test can choose the next draw and reach the ends of a range directly. The last test compares
 * draws taken through a RandomRun with the same draws taken singly.
 */
#include "dsp/Random.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>

namespace korval {
namespace {

TEST(Random, FreshThreadStartsTheKnownSequence)
{
    std::array<std::int32_t, 5> draws{};
    // Earlier draws on the test's own thread would have moved its sequence on, hence the new
    // thread. The first value fits a start state of 1: 1 * 214013 + 2531011 = 2745024, which
    // shifted right by 16 bits is 41.
    std::thread worker([&] {
        for (auto& draw : draws)
            draw = nextRandom();
    });
    worker.join();
    EXPECT_EQ(draws, (std::array<std::int32_t, 5>{41, 18467, 6334, 26500, 19169}));
}

TEST(Random, FreshThreadGivesTheKnownNoiseValues)
{
    std::array<double, 5> noise{};
    std::thread worker([&] {
        for (auto& value : noise)
            value = whiteNoise(nextRandom());
    });
    worker.join();
    const std::array<double, 5> expected{-0.997497, 0.127205, -0.613380, 0.617530, 0.170054};
    // 5e-7 is half a unit in the sixth decimal, the rounding of the listed values.
    for (std::size_t i = 0; i < noise.size(); ++i)
        EXPECT_NEAR(noise[i], expected[i], 5e-7) << i;
    EXPECT_EQ(noise[0], 41.0 * (1.0 / 16383.0) - 1.0);
}

// The state whose next draw is r: the generator step inverted (214013 is odd, so it has an inverse
// modulo 2^32).
std::uint32_t stateBeforeDraw(std::int32_t r)
{
    std::uint32_t inverse = 214013u;
    // Each pass doubles the number of correct low bits. An odd number is its own inverse modulo 8,
    // so the start has 3 correct bits, then 6, 12, 24 and 48, which covers all 32.
    for (int i = 0; i < 5; ++i)
        inverse *= 2u - 214013u * inverse;
    const std::uint32_t next = static_cast<std::uint32_t>(r) << 16;
    return (next - 2531011u) * inverse;
}

TEST(Random, DerivedValuesReachBothEndsOfTheirRanges)
{
    const std::uint32_t saved = randomState();
    // The noise range ends just above 1, as 32767 / 16383 - 1 is about 1.000061, while a draw of
    // 16383 gives exactly 0.
    const struct {
        std::int32_t r;
        double noise;
        double unit;
        double jitter;
    } cases[] = {{0, -1.0, 0.0, 1.0},
                 {32767, 32767.0 / 16383.0 - 1.0, 1.0, 1.001},
                 {16383, 0.0, 16383.0 / 32767.0, 1.0 + 16383.0 / 32767.0 * 0.001}};
    for (const auto& c : cases) {
        // Each value below uses up a draw, so the state is set again before the next one.
        setRandomState(stateBeforeDraw(c.r));
        ASSERT_EQ(nextRandom(), c.r);
        setRandomState(stateBeforeDraw(c.r));
        EXPECT_DOUBLE_EQ(whiteNoise(nextRandom()), c.noise) << c.r;
        setRandomState(stateBeforeDraw(c.r));
        EXPECT_NEAR(randomUnit(), c.unit, 1e-5) << c.r;
        setRandomState(stateBeforeDraw(c.r));
        EXPECT_NEAR(jitterFactor(0.001), c.jitter, 1e-8) << c.r;
    }
    // The ends are exact: nothing rounds past -1, 1 or 1 + k.
    setRandomState(stateBeforeDraw(0));
    EXPECT_EQ(whiteNoise(nextRandom()), -1.0);
    setRandomState(stateBeforeDraw(32767));
    EXPECT_EQ(randomUnit(), 1.0);
    setRandomState(stateBeforeDraw(32767));
    EXPECT_EQ(jitterFactor(0.001), 1.0 + 0.001);
    setRandomState(saved);
}

TEST(Random, SingleScaleNoiseUsesTheRoundedConstantInDouble)
{
    static_assert(kNoiseScaleSingle == static_cast<float>(kNoiseScale));
    const std::uint32_t saved = randomState();
    setRandomState(stateBeforeDraw(18467));
    const double single = whiteNoiseWithSingleScale(nextRandom());
    setRandomState(stateBeforeDraw(18467));
    const double twin = whiteNoise(nextRandom());
    // Rounding the constant to float moves it by about 2.3e-13, which 18467 scales to about 4e-9:
    // enough to differ, yet within 1e-8.
    EXPECT_EQ(single, 18467.0 * 6.103888154029846e-05 - 1.0);
    EXPECT_NE(single, twin);
    EXPECT_NEAR(single, twin, 1e-8);
    setRandomState(saved);
}

TEST(Random, EveryValueIsOneDrawAndStaysInRange)
{
    const std::uint32_t saved = randomState();
    setRandomState(1);
    // Both start outside the range, so the first value replaces them.
    double lowest = 2.0;
    double highest = -2.0;
    for (int i = 0; i < 100000; ++i) {
        const double noise = whiteNoise(nextRandom());
        lowest = std::min(lowest, noise);
        highest = std::max(highest, noise);
        const double jitter = jitterFactor(0.001);
        ASSERT_GE(jitter, 1.0);
        ASSERT_LE(jitter, 1.001);
        const double unit = randomUnit();
        ASSERT_GE(unit, 0.0);
        ASSERT_LE(unit, 1.0);
    }
    EXPECT_GE(lowest, -1.0);
    EXPECT_LE(highest, 32767.0 / 16383.0 - 1.0);
    // Three values per round, each one draw: the state matches 300000 plain draws.
    const std::uint32_t afterValues = randomState();
    setRandomState(1);
    for (int i = 0; i < 300000; ++i)
        nextRandom();
    EXPECT_EQ(randomState(), afterValues);
    setRandomState(saved);
}

// Two draws at once are the next two draws of the sequence, from any state.
TEST(RandomRun, TwoDrawsAtOnceAreTheNextTwoDraws)
{
    const std::uint32_t saved = randomState();
    for (const std::uint32_t start : {1u, 0u, 0xFFFFFFFFu, 0x80000000u, 123456789u}) {
        setRandomState(start);
        std::int32_t expected[6] = {};
        for (std::int32_t& draw : expected)
            draw = nextRandom();
        setRandomState(start);
        std::int32_t drawn[6] = {};
        {
            // Pairs start at the first and at the fourth draw, with single draws between. The
            // block ends the run's life before the state is read below.
            RandomRun run;
            run.nextTwo(drawn[0], drawn[1]);
            drawn[2] = run.next();
            run.nextTwo(drawn[3], drawn[4]);
            drawn[5] = run.next();
        }
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(drawn[k], expected[k]) << start << " draw " << k;
        EXPECT_EQ(randomState(), [&] {
            std::uint32_t state = start;
            for (int k = 0; k < 6; ++k)
                advanceRandom(state);
            return state;
        }());
    }
    setRandomState(saved);
}

} // namespace
} // namespace korval
