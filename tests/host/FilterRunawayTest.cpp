// The filters driven as hostile hosts drive them, through the module in both precisions: legal
// parameter values switched or drawn at random every 32 frames, the Elektro bass drum retriggered at
// low rates, and the lowest rates an instance accepts. The output stays finite and bounded.
#include "host/DrumPlugin.h"
#include "params/ParameterTable.h"
#include "tests/host/HitTestSupport.h"
#include "tests/host/HostileHostLimits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

namespace korval::testing {
namespace {

constexpr std::int32_t kAutomationBlock = 32;

template <typename T> class FilterRunaway : public ::testing::Test {
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(FilterRunaway, Precisions);

// The first frame where either channel is not finite, -1 when there is none.
template <typename T> std::ptrdiff_t firstNonFinite(const Rendering<T>& rendering)
{
    for (std::size_t i = 0; i < rendering.frames(); ++i)
        if (!std::isfinite(rendering.left[i]) || !std::isfinite(rendering.right[i]))
            return static_cast<std::ptrdiff_t>(i);
    return -1;
}

template <typename T>
void expectFiniteAndBounded(const Rendering<T>& out, double bound, const std::string& label)
{
    EXPECT_EQ(firstNonFinite(out), -1) << label;
    EXPECT_LE(peakOf(out), bound) << label;
}

// Every parameter at value, or at its default when value is negative.
void setEveryParameter(Scenario& scenario, float value)
{
    for (std::int32_t index = 0; index < kParameterCount; ++index)
        scenario.setParameter(
            index, value < 0.0f ? kParameterTable[static_cast<std::size_t>(index)].defaultValue : value);
}

// A small generator of its own, so every platform draws the same values.
struct Draws {
    std::uint32_t state = 0;
    std::uint32_t next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    float unit() { return static_cast<float>(next()) / 16777216.0f; }
    std::int32_t below(std::int32_t count)
    {
        return static_cast<std::int32_t>(next() % static_cast<std::uint32_t>(count));
    }
};

TYPED_TEST(FilterRunaway, TuneSwitchedBetweenZeroAndOneEvery32FramesStaysFiniteAndBounded)
{
    // One tune switched while its instrument sounds (the note again every half second), the other
    // parameters at 1 or at their defaults; then the tune back at 0.5 and a new note, which sounds as
    // a hit does: a filter that ran away was emptied, not left ringing near its guard.
    struct Case {
        std::int32_t program;
        std::int32_t parameter;
        std::int32_t note;
        float others;
    };
    const Case cases[] = {{kClassic, 2, 36, 1.0f},   {kClassic, 3, 36, 1.0f},  {kClassic, 9, 38, 1.0f},
                          {kClassic, 2, 36, -1.0f},  {kClassic, 9, 38, -1.0f}, {kElektro, 18, 45, -1.0f},
                          {kElektro, 22, 48, -1.0f}, {kElektro, 14, 41, -1.0f}};
    for (const Case& c : cases) {
        Scenario scenario;
        scenario.setProgram(c.program);
        setEveryParameter(scenario, c.others);
        const std::int32_t blocks = 4 * 44100 / kAutomationBlock;
        for (std::int32_t b = 0; b < blocks; ++b) {
            scenario.block(kAutomationBlock).setParameter(c.parameter, (b & 1) != 0 ? 1.0f : 0.0f);
            if (b % 689 == 0)
                scenario.noteOn(0, c.note, 127);
        }
        scenario.block(44100).setParameter(c.parameter, 0.5f).noteOn(0, c.note, 100);
        const auto out = renderOnFreshThread<TypeParam>(scenario);
        const std::string label = std::string(programName(c.program)) + " parameter " +
                                  std::to_string(c.parameter) +
                                  (c.others < 0.0f ? " defaults" : " others at 1");
        expectFiniteAndBounded(out, kAutomationOutputBound, label);
        // The note after the automation sounds, and from half a second on no louder than a hit.
        const auto from = [&](std::size_t frame) {
            Rendering<TypeParam> part;
            part.left.assign(out.left.begin() + static_cast<std::ptrdiff_t>(frame), out.left.end());
            part.right.assign(out.right.begin() + static_cast<std::ptrdiff_t>(frame), out.right.end());
            return part;
        };
        EXPECT_GT(peakOf(from(out.blockStarts.back())), 0.0) << label;
        EXPECT_LT(peakOf(from(out.blockStarts.back() + 22050)), 2.0) << label;
    }
}

TYPED_TEST(FilterRunaway, EveryParameterAutomatedEvery32FramesStaysFiniteAndBounded)
{
    // What validators do: every parameter to a random value in 0..1, or all switched between 0 and 1,
    // every 32 frames, with a note of a random instrument every 8 blocks.
    for (const std::int32_t program : kEveryProgram) {
        for (const bool switched : {false, true}) {
            Draws draws{0x5EEDu + static_cast<std::uint32_t>(program)};
            Scenario scenario;
            scenario.setProgram(program);
            const std::int32_t blocks = 3 * 44100 / kAutomationBlock;
            for (std::int32_t b = 0; b < blocks; ++b) {
                scenario.block(kAutomationBlock);
                for (std::int32_t index = 0; index < kParameterCount; ++index)
                    scenario.setParameter(index,
                                          switched ? static_cast<float>(draws.below(2)) : draws.unit());
                if (b % 8 == 0)
                    scenario.noteOn(0, 35 + draws.below(17), 1 + draws.below(127));
            }
            const auto out = renderOnFreshThread<TypeParam>(scenario);
            expectFiniteAndBounded(out, kAutomationOutputBound,
                                   std::string(programName(program)) + (switched ? " switched" : " random"));
        }
    }
}

TYPED_TEST(FilterRunaway, ElektroBassRetriggeredAtLowRatesStaysFinite)
{
    // Bass Tune at 1 holds the resonant low-pass at half the rate while hits come every 25 to 300
    // frames; Tune set by the controller that drives it goes the same way. After the last hit the
    // drum rings out.
    for (const float rate : {8000.0f, 11025.0f, 16000.0f}) {
        for (const std::int32_t gap : {25, 100, 300}) {
            for (const bool byController : {false, true}) {
                Scenario scenario;
                scenario.setSampleRate(rate).setProgram(kElektro);
                if (byController)
                    scenario.block(1).controller(0, 42, 127);
                else
                    scenario.setParameter(2, 1.0f);
                for (std::int32_t hit = 0; hit < 40; ++hit)
                    scenario.block(gap).noteOn(0, 36, 127);
                scenario.block(static_cast<std::int32_t>(rate * 1.5f));
                const auto out = renderOnFreshThread<TypeParam>(scenario);
                const std::string label = std::to_string(rate) + " Hz, every " + std::to_string(gap) +
                                          (byController ? " frames, by controller" : " frames");
                expectFiniteAndBounded(out, 1.0, label);
                EXPECT_LT(peakOf(std::vector<TypeParam>(out.left.end() - 100, out.left.end())), 1e-3)
                    << label;
            }
        }
    }
}

TYPED_TEST(FilterRunaway, EveryKitStaysFiniteAndBoundedFromTheLowestRateUp)
{
    // A dense pattern of every note with every parameter at 0, at its default and at 1.
    for (const float rate : {kLowestSampleRate, 7000.0f, 8000.0f, 11025.0f, 16000.0f}) {
        for (const std::int32_t program : kEveryProgram) {
            for (const float value : {0.0f, -1.0f, 1.0f}) {
                Scenario scenario;
                scenario.setSampleRate(rate).setProgram(program);
                setEveryParameter(scenario, value);
                const auto step = static_cast<std::int32_t>(rate / 16.0f);
                for (std::int32_t k = 0; k < 32; ++k) {
                    scenario.block(step);
                    for (std::int32_t note = 35; note <= 51; ++note)
                        if ((k * 7 + note) % 3 == 0)
                            scenario.noteOn(0, note, 100);
                }
                scenario.block(static_cast<std::int32_t>(rate));
                const auto out = renderOnFreshThread<TypeParam>(scenario);
                expectFiniteAndBounded(out, kAutomationOutputBound,
                                       std::string(programName(program)) + " at " + std::to_string(rate) +
                                           " Hz, parameters at " + std::to_string(value));
            }
        }
    }
}

TYPED_TEST(FilterRunaway, RatesBelowTheLowestAreIgnored)
{
    // Absurd rates between the blocks of a dense pattern leave the rendering as it is without them.
    const auto render = [](bool withAbsurdRates) {
        Scenario scenario;
        scenario.setProgram(kElektro);
        for (std::int32_t k = 0; k < 24; ++k) {
            scenario.block(2048);
            if (withAbsurdRates)
                for (const float rate :
                     {1.0f, 1.5f, 2.0f, 5.0f, 10.0f, 20.0f, 50.0f, 100.0f, 0.001f, 1e-30f, 5000.0f})
                    scenario.setSampleRate(rate);
            for (std::int32_t note = 35; note <= 51; ++note)
                if ((k * 5 + note) % 4 == 0)
                    scenario.noteOn(0, note, 110);
        }
        return renderOnFreshThread<TypeParam>(scenario);
    };
    const auto plain = render(false);
    const auto absurd = render(true);
    EXPECT_EQ(firstDifference(plain, absurd), -1);
    EXPECT_EQ(firstNonFinite(absurd), -1);
}

} // namespace
} // namespace korval::testing
