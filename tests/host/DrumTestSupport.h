// Helpers for the instrument tests that play notes through the test host: one hit per scenario,
// renderings on a fresh thread (so the random sequence starts at its beginning and two scenarios that
// differ only in what a test varies render the same noise, jitter and note delays), and measures of
// where and how loud the output sounds.
#pragma once

#include "tests/host/Scenario.h"
#include "tests/host/TestHost.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace korval::testing {

inline constexpr double kTestSampleRate = 44100.0;

// A program, parameter values, then one note at the start of `frames` frames.
inline Scenario hitScenario(std::int32_t program,
                            const std::vector<std::pair<std::int32_t, float>>& parameters, std::int32_t note,
                            std::int32_t velocity, std::int32_t frames)
{
    Scenario scenario;
    scenario.setProgram(program);
    for (const auto& [index, value] : parameters)
        scenario.setParameter(index, value);
    scenario.block(frames).noteOn(0, note, velocity);
    return scenario;
}

// Runs the scenario on a new instance, on a thread of its own whose random sequence starts afresh.
template <typename T> Rendering<T> renderOnFreshThread(const Scenario& scenario)
{
    TestHost host;
    return host.runOnNewThread<T>(scenario);
}

// First and last frame where either channel is not exactly 0; both -1 for a silent rendering.
struct SoundExtent {
    std::ptrdiff_t first = -1;
    std::ptrdiff_t last = -1;

    bool sounded() const { return first >= 0; }
    double milliseconds() const
    {
        return sounded() ? static_cast<double>(last - first + 1) * 1000.0 / kTestSampleRate : 0.0;
    }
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

// Largest magnitude of a channel, widened to double.
template <typename T> double peakOf(const std::vector<T>& channel)
{
    double peak = 0.0;
    for (T sample : channel)
        peak = std::fmax(peak, std::fabs(static_cast<double>(sample)));
    return peak;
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

} // namespace korval::testing
