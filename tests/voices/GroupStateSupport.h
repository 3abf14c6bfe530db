// Shared state as a fresh engine at 44.1 kHz holds it (tables built, engine values set), and a frame
// driver that runs one instrument group the way a kit's frame loop does: the frame's noise draw, the
// Elektro square bank step, then the group's render into an empty mix.
#pragma once

#include "dsp/Random.h"
#include "params/ParameterTable.h"
#include "voices/KitModel.h"
#include "voices/SharedState.h"
#include "voices/StereoMix.h"
#include "voices/VoiceEngine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>
#include <vector>

namespace korval::testing {

inline constexpr float kGroupSampleRate = 44100.0f;

using Precisions = ::testing::Types<float, double>;

// Calls f.template operator()<Kit>() for the three kits in program order.
template <typename F> void forEachKit(F&& f)
{
    f.template operator()<KitModel::House>();
    f.template operator()<KitModel::Elektro>();
    f.template operator()<KitModel::Classic>();
}

inline const char* kitName(KitModel kit)
{
    return kit == KitModel::House ? "House" : (kit == KitModel::Elektro ? "Elektro" : "Classic");
}

// Builds the tables and sets the engine values for sampleRate, as the engine's set-up does.
inline void prepareSharedState(SharedState& shared, float sampleRate = kGroupSampleRate)
{
    ASSERT_TRUE(shared.expTable.build(8, 512));
    ASSERT_TRUE(shared.trigTable.build(4096));
    shared.sampleRate = sampleRate;
    const double inverse = 1.0 / static_cast<double>(sampleRate);
    shared.singleValues.halfSampleRate = sampleRate * 0.5f;
    shared.doubleValues.halfSampleRate = static_cast<double>(sampleRate) * 0.5;
    shared.singleValues.invSampleRate = 1.0f / sampleRate;
    shared.doubleValues.invSampleRate = inverse;
    shared.singleValues.envelopeRateScale = static_cast<float>(100.0 * inverse);
    shared.doubleValues.envelopeRateScale = 100.0 * inverse;
}

// Every parameter of one group at its default, as a fresh instance applies them.
template <typename Group> void applyDefaults(Group& group, SharedState& shared, ParameterOwner owner)
{
    for (std::int32_t index = 0; index < kParameterCount; ++index) {
        const ParameterInfo& row = kParameterTable[static_cast<std::size_t>(index)];
        if (row.owner != owner)
            continue;
        shared.parameterValues[static_cast<std::size_t>(index)] = row.defaultValue;
        group.setParameter(shared, index, row.defaultValue);
    }
}

// One frame of a kit's loop for a single group: draws the noise value, steps the square bank in the
// Elektro kit, and returns what render(shared, w, mix) added to an empty mix.
template <KitModel Kit, typename T, typename Render>
StereoMix<T> runFrame(SharedState& shared, Render&& render)
{
    const T w = VoiceEngine::whiteNoise<Kit, T>(nextRandom());
    if constexpr (Kit == KitModel::Elektro) {
        if constexpr (std::is_same_v<T, float>)
            shared.squareBank.process(1.0f, shared.singleValues.invSampleRate);
        else
            shared.squareBank.processDouble(1.0, shared.doubleValues.invSampleRate);
    }
    StereoMix<T> mix;
    render(static_cast<const SharedState&>(shared), w, mix);
    return mix;
}

// The left channel of `frames` frames of the group.
template <KitModel Kit, typename T, typename Render>
std::vector<T> renderLeft(SharedState& shared, std::int32_t frames, Render&& render)
{
    std::vector<T> left;
    left.reserve(static_cast<std::size_t>(frames));
    for (std::int32_t i = 0; i < frames; ++i)
        left.push_back(runFrame<Kit, T>(shared, render).left);
    return left;
}

// Index one past the last sample that is not exactly 0; 0 for a silent channel.
template <typename T> std::size_t soundEnd(const std::vector<T>& channel)
{
    std::size_t end = 0;
    for (std::size_t i = 0; i < channel.size(); ++i)
        if (channel[i] != T(0))
            end = i + 1;
    return end;
}

// Largest magnitude, widened to double.
template <typename T> double peakOf(const std::vector<T>& channel)
{
    double peak = 0.0;
    for (T sample : channel) {
        const double magnitude = sample < T(0) ? -static_cast<double>(sample) : static_cast<double>(sample);
        peak = magnitude > peak ? magnitude : peak;
    }
    return peak;
}

// How many draws lead from the random state `from` to `to`, counting up to `limit`; -1 if none does.
inline std::int32_t drawsBetween(std::uint32_t from, std::uint32_t to, std::int32_t limit)
{
    std::uint32_t state = from;
    for (std::int32_t draws = 0; draws <= limit; ++draws) {
        if (state == to)
            return draws;
        state = state * 214013u + 2531011u;
    }
    return -1;
}

// Restores the calling thread's random sequence when it goes out of scope, so a test can replay the
// same draws several times.
class RandomSequenceMark {
public:
    RandomSequenceMark() : saved(randomState()) {}
    ~RandomSequenceMark() { setRandomState(saved); }
    void rewind() const { setRandomState(saved); }
    RandomSequenceMark(const RandomSequenceMark&) = delete;
    RandomSequenceMark& operator=(const RandomSequenceMark&) = delete;

private:
    std::uint32_t saved;
};

} // namespace korval::testing
