// Helpers for the instrument tests that play hits through the test host: the programs and notes they
// play, a scenario of one note after a program and parameter values, a rendering on a fresh instance
// and thread (so the random sequence starts at its beginning and two renderings that differ only in
// what a test varies draw the same note delay, jitter and noise), and measures of where and how loud a
// rendering sounds.
#pragma once

#include "tests/host/Scenario.h"
#include "tests/host/TestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korval::testing {

inline constexpr double kTestSampleRate = 44100.0;

inline constexpr std::int32_t kHouse = 0;
inline constexpr std::int32_t kElektro = 1;
inline constexpr std::int32_t kClassic = 2;
inline constexpr std::int32_t kEveryProgram[] = {kHouse, kElektro, kClassic};

inline constexpr std::int32_t kClosedHat = 42;
inline constexpr std::int32_t kOtherClosedHat = 44;
inline constexpr std::int32_t kOpenHat = 46;
inline constexpr std::int32_t kCrash = 49;
inline constexpr std::int32_t kRide = 51;

inline const char* programName(std::int32_t program)
{
    return program == kHouse ? "House" : (program == kElektro ? "Elektro" : "Classic");
}

struct ParameterValue {
    std::int32_t index = 0;
    float value = 0.0f;
};

// The program, then the parameter values, then one note at the start of `frames` frames.
inline Scenario hitScenario(std::int32_t program, const std::vector<ParameterValue>& parameters,
                            std::int32_t note, std::int32_t velocity, std::int32_t frames)
{
    Scenario scenario;
    scenario.setProgram(program);
    for (const ParameterValue& parameter : parameters)
        scenario.setParameter(parameter.index, parameter.value);
    scenario.block(frames).noteOn(0, note, velocity);
    return scenario;
}

// Runs the scenario on a new instance, on a thread of its own whose random sequence starts afresh.
template <typename T> Rendering<T> renderOnFreshThread(const Scenario& scenario)
{
    TestHost host;
    EXPECT_TRUE(host.loaded());
    return host.runOnNewThread<T>(scenario);
}

// One hit (see hitScenario) rendered on a fresh instance and thread.
template <typename T>
Rendering<T> renderHit(std::int32_t program, const std::vector<ParameterValue>& parameters, std::int32_t note,
                       std::int32_t velocity, std::int32_t frames)
{
    return renderOnFreshThread<T>(hitScenario(program, parameters, note, velocity, frames));
}

// First and last frame where either channel is not exactly 0; both -1 for a silent rendering.
struct SoundExtent {
    std::ptrdiff_t first = -1;
    std::ptrdiff_t last = -1;

    bool sounded() const { return first >= 0; }
    // Frames from the first to the last sounding frame, both included; 0 for silence.
    std::ptrdiff_t frames() const { return sounded() ? last - first + 1 : 0; }
    double milliseconds() const { return static_cast<double>(frames()) * 1000.0 / kTestSampleRate; }
};

template <typename T> SoundExtent soundExtent(const Rendering<T>& rendering)
{
    SoundExtent extent;
    for (std::size_t i = 0; i < rendering.frames(); ++i) {
        if (rendering.left[i] != T(0) || rendering.right[i] != T(0)) {
            if (extent.first < 0)
                extent.first = static_cast<std::ptrdiff_t>(i);
            extent.last = static_cast<std::ptrdiff_t>(i);
        }
    }
    return extent;
}

// The first index below `limit` where the channel is not exactly 0; `limit` when there is none.
template <typename T> std::size_t firstSounding(const std::vector<T>& channel, std::size_t limit)
{
    for (std::size_t i = 0; i < limit && i < channel.size(); ++i)
        if (channel[i] != T(0))
            return i;
    return limit;
}

// The first frame where two renderings differ in either channel; -1 when they are identical.
template <typename T> std::ptrdiff_t firstDifference(const Rendering<T>& a, const Rendering<T>& b)
{
    for (std::size_t i = 0; i < a.frames() && i < b.frames(); ++i)
        if (a.left[i] != b.left[i] || a.right[i] != b.right[i])
            return static_cast<std::ptrdiff_t>(i);
    return a.frames() == b.frames() ? -1 : static_cast<std::ptrdiff_t>(std::min(a.frames(), b.frames()));
}

// Largest magnitude of a channel, widened to double.
template <typename T> double peakOf(const std::vector<T>& channel)
{
    double peak = 0.0;
    for (T sample : channel)
        peak = std::fmax(peak, std::fabs(static_cast<double>(sample)));
    return peak;
}

// Largest magnitude on either channel, widened to double.
template <typename T> double peakOf(const Rendering<T>& rendering)
{
    return std::fmax(peakOf(rendering.left), peakOf(rendering.right));
}

// True when every sample of the channel is exactly 0.
template <typename T> bool channelSilent(const std::vector<T>& channel)
{
    for (T sample : channel)
        if (sample != T(0))
            return false;
    return true;
}

// Largest difference between scale * reference and measured, relative to the reference's peak.
template <typename T>
double relativeDeviation(const std::vector<T>& measured, const std::vector<T>& reference, double scale)
{
    const double peak = peakOf(reference) * std::fabs(scale);
    double deviation = 0.0;
    for (std::size_t i = 0; i < measured.size() && i < reference.size(); ++i)
        deviation = std::fmax(deviation, std::fabs(static_cast<double>(measured[i]) -
                                                   scale * static_cast<double>(reference[i])));
    return peak > 0.0 ? deviation / peak : deviation;
}

// Checks several instruments share, each on hits in one program; `label` names the case in a failure.

// Level 0 leaves exact zeros; Pan 0 sends the hit to the left only, Pan 1 to the right only.
template <typename T>
void expectLevelZeroSilencesAndPanSendsToOneSide(std::int32_t program, std::int32_t levelIndex,
                                                 std::int32_t panIndex, std::int32_t note,
                                                 std::int32_t frames, const std::string& label)
{
    const auto muted = renderHit<T>(program, {{levelIndex, 0.0f}}, note, 127, frames);
    EXPECT_TRUE(muted.silent()) << label;
    const auto left = renderHit<T>(program, {{panIndex, 0.0f}}, note, 127, frames);
    EXPECT_GT(peakOf(left.left), 0.0) << label;
    EXPECT_TRUE(channelSilent(left.right)) << label;
    const auto right = renderHit<T>(program, {{panIndex, 1.0f}}, note, 127, frames);
    EXPECT_TRUE(channelSilent(right.left)) << label;
    EXPECT_GT(peakOf(right.right), 0.0) << label;
}

// Pan 0 and Pan 1 put the hit on one side each, mirror images of each other, and the centre sends the
// same samples to both sides. Call through ASSERT_NO_FATAL_FAILURE: a silent hit ends the test.
template <typename T>
void expectPanSplitsTheSound(std::int32_t program, std::int32_t panIndex, std::int32_t note,
                             std::int32_t frames, const std::string& label)
{
    const auto left = renderHit<T>(program, {{panIndex, 0.0f}}, note, 127, frames);
    const auto right = renderHit<T>(program, {{panIndex, 1.0f}}, note, 127, frames);
    const auto centre = renderHit<T>(program, {}, note, 127, frames);
    ASSERT_GT(peakOf(centre), 0.0) << label;
    EXPECT_EQ(left.right, std::vector<T>(left.frames(), T(0))) << label;
    EXPECT_EQ(right.left, std::vector<T>(right.frames(), T(0))) << label;
    EXPECT_EQ(centre.left, centre.right) << label;
    EXPECT_EQ(left.left, right.right) << label;
}

// A hit at velocity 127 with one Decay value sounds for `frames` frames, first to last sounding frame
// (within 2 frames and a thousandth, for the jitter and the single path's rounding).
struct DecayLengthCase {
    std::int32_t note = 0;
    std::int32_t decayIndex = 0;
    float decay = 0.0f;
    double frames = 0.0;
};

template <typename T>
void expectDecayLength(std::int32_t program, const DecayLengthCase& c, std::int32_t renderFrames)
{
    const auto out = renderHit<T>(program, {{c.decayIndex, c.decay}}, c.note, 127, renderFrames);
    EXPECT_NEAR(static_cast<double>(soundExtent(out).frames()), c.frames, 2.0 + 0.001 * c.frames)
        << "program " << program << " note " << c.note << " decay " << c.decay;
}

// Two notes of one instrument play the same samples (at velocity 100 over 4096 frames).
template <typename T>
void expectBothNotesPlayTheSameSound(std::int32_t program, std::int32_t note, std::int32_t otherNote,
                                     const std::string& label)
{
    const auto first = renderHit<T>(program, {}, note, 100, 4096);
    const auto second = renderHit<T>(program, {}, otherNote, 100, 4096);
    EXPECT_TRUE(soundExtent(first).sounded()) << label;
    EXPECT_EQ(first.left, second.left) << label;
    EXPECT_EQ(first.right, second.right) << label;
}

// The notes in a block of 512 frames, controller 123 (all sounds off) at the start of the next, then
// `blocksAfter` more blocks: the hits sound, and every frame from the controller on is exactly 0. Call
// through ASSERT_NO_FATAL_FAILURE: the first non-zero frame ends the test.
template <typename T>
void expectAllSoundOffLeavesExactZeros(std::int32_t program, const std::vector<std::int32_t>& notes,
                                       std::int32_t blocksAfter, const std::string& label)
{
    Scenario scenario;
    scenario.setProgram(program).block(512);
    for (std::int32_t note : notes)
        scenario.noteOn(0, note, 127);
    scenario.block(512).controller(0, 123, 0).blocks(blocksAfter, 512);
    const auto out = renderOnFreshThread<T>(scenario);
    EXPECT_GT(peakOf(out.left), 0.0) << label;
    for (std::size_t i = out.blockStarts[2]; i < out.frames(); ++i) {
        ASSERT_EQ(out.left[i], T(0)) << label << " frame " << i;
        ASSERT_EQ(out.right[i], T(0)) << label << " frame " << i;
    }
}

} // namespace korval::testing
