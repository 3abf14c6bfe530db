// Helpers for instrument tests that play single hits through the test host: a scenario of one note
// after a program and parameter values, a rendering on a fresh instance and thread (so two renderings
// that differ only in what a test varies draw the same note delay, jitter and noise), and where a
// rendering sounds.
#pragma once

#include "tests/host/Scenario.h"
#include "tests/host/TestHost.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace korval::testing {

inline constexpr double kHitSampleRate = 44100.0;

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

// The scenario on a new instance, rendered on a new thread whose random sequence starts afresh.
template <typename T> Rendering<T> renderFresh(const Scenario& scenario)
{
    TestHost host;
    EXPECT_TRUE(host.loaded());
    return host.runOnNewThread<T>(scenario);
}

// First and one past the last frame where either channel is not exactly 0; both 0 when silent.
struct SoundExtent {
    std::size_t first = 0;
    std::size_t end = 0;

    bool sounded() const { return end > first; }
    std::size_t frames() const { return end - first; }
    double milliseconds() const { return static_cast<double>(frames()) * 1000.0 / kHitSampleRate; }
};

template <typename T> SoundExtent soundExtent(const Rendering<T>& rendering)
{
    SoundExtent extent;
    bool found = false;
    for (std::size_t i = 0; i < rendering.frames(); ++i) {
        if (rendering.left[i] != T(0) || rendering.right[i] != T(0)) {
            if (!found)
                extent.first = i;
            found = true;
            extent.end = i + 1;
        }
    }
    return extent;
}

// The first frame where the two renderings differ on either channel; the length when they do not.
template <typename T> std::size_t firstDifference(const Rendering<T>& a, const Rendering<T>& b)
{
    const std::size_t frames = a.frames() < b.frames() ? a.frames() : b.frames();
    for (std::size_t i = 0; i < frames; ++i)
        if (a.left[i] != b.left[i] || a.right[i] != b.right[i])
            return i;
    return frames;
}

// Largest magnitude on either channel, widened to double.
template <typename T> double peakOf(const Rendering<T>& rendering)
{
    double peak = 0.0;
    for (std::size_t i = 0; i < rendering.frames(); ++i) {
        for (T sample : {rendering.left[i], rendering.right[i]}) {
            const double magnitude =
                sample < T(0) ? -static_cast<double>(sample) : static_cast<double>(sample);
            peak = magnitude > peak ? magnitude : peak;
        }
    }
    return peak;
}

inline const char* programName(std::int32_t program)
{
    return program == 0 ? "House" : (program == 1 ? "Elektro" : "Classic");
}

} // namespace korval::testing
