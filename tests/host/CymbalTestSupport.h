// Helpers for the hi-hat and cymbal tests that play through the module: scenarios of a few strikes,
// renderings by a fresh instance on a fresh thread (whose random sequence starts at its beginning, so
// two scenarios that make the same draws render the same noise, jitter and note delays), and
// measures of where and how the output sounds.
#pragma once

#include "tests/host/Scenario.h"
#include "tests/host/TestHost.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

namespace korval::testing::cymbaltest {

inline constexpr std::int32_t kHouse = 0;
inline constexpr std::int32_t kElektro = 1;
inline constexpr std::int32_t kClassic = 2;
inline constexpr std::int32_t kEveryProgram[] = {kHouse, kElektro, kClassic};

inline constexpr std::int32_t kClosedHat = 42;
inline constexpr std::int32_t kOtherClosedHat = 44;
inline constexpr std::int32_t kOpenHat = 46;
inline constexpr std::int32_t kCrash = 49;
inline constexpr std::int32_t kRide = 51;

using ParameterValues = std::vector<std::pair<std::int32_t, float>>;

// A program, parameter values, then one strike at the start of `frames` frames.
inline Scenario strike(std::int32_t program, const ParameterValues& parameters, std::int32_t note,
                       std::int32_t velocity, std::int32_t frames)
{
    Scenario scenario;
    scenario.setProgram(program);
    for (const auto& [index, value] : parameters)
        scenario.setParameter(index, value);
    scenario.block(frames).noteOn(0, note, velocity);
    return scenario;
}

// Runs the scenario on a new instance made on a new thread.
template <typename T> Rendering<T> renderFresh(const Scenario& scenario)
{
    Rendering<T> rendering;
    std::thread([&] {
        TestHost host;
        rendering = host.run<T>(scenario);
    }).join();
    return rendering;
}

// First and last frame where either channel is not exactly 0; both -1 for a silent rendering.
struct Extent {
    std::ptrdiff_t first = -1;
    std::ptrdiff_t last = -1;

    bool sounded() const { return first >= 0; }
    std::ptrdiff_t frames() const { return sounded() ? last - first + 1 : 0; }
};

template <typename T> Extent extentOf(const Rendering<T>& rendering)
{
    Extent extent;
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
        peak = std::max(peak, std::abs(static_cast<double>(sample)));
    return peak;
}

// True when every sample of the channel is exactly 0.
template <typename T> bool silentChannel(const std::vector<T>& channel)
{
    return std::all_of(channel.begin(), channel.end(), [](T sample) { return sample == T(0); });
}

// Largest difference between scale * reference and measured, relative to the peak of that product.
template <typename T>
double relativeDeviation(const std::vector<T>& measured, const std::vector<T>& reference, double scale)
{
    const double peak = peakOf(reference) * std::abs(scale);
    double deviation = 0.0;
    for (std::size_t i = 0; i < measured.size() && i < reference.size(); ++i)
        deviation = std::max(deviation, std::abs(static_cast<double>(measured[i]) -
                                                 scale * static_cast<double>(reference[i])));
    return peak > 0.0 ? deviation / peak : deviation;
}

// The first frame where two renderings differ in either channel; -1 when they are identical.
template <typename T> std::ptrdiff_t firstDifference(const Rendering<T>& a, const Rendering<T>& b)
{
    for (std::size_t i = 0; i < a.frames() && i < b.frames(); ++i)
        if (a.left[i] != b.left[i] || a.right[i] != b.right[i])
            return static_cast<std::ptrdiff_t>(i);
    return a.frames() == b.frames() ? -1 : static_cast<std::ptrdiff_t>(std::min(a.frames(), b.frames()));
}

} // namespace korval::testing::cymbaltest
