// A voice engine made as a fresh instance would be (tables built, recordings bound, 44.1 kHz, default
// parameters) for the hi-hat and cymbal tests: notes played at exact frames without the note delay,
// the random sequence started from a fixed state, and the engine's state looked at frame by frame.
#pragma once

#include "dsp/Random.h"
#include "params/ParameterTable.h"
#include "voices/VoiceEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace korval::testing {

inline constexpr KitModel kEveryKit[] = {KitModel::House, KitModel::Elektro, KitModel::Classic};
inline constexpr std::int32_t kClosedHatNote = 42;
inline constexpr std::int32_t kOtherClosedHatNote = 44;
inline constexpr std::int32_t kOpenHatNote = 46;
inline constexpr std::int32_t kCrashNote = 49;
inline constexpr std::int32_t kRideNote = 51;

// One event of a rendering: at `frame`, play `note` (none when 0) and then make `draws` extra random
// draws, which lets two renderings that trigger different notes keep the same random sequence.
struct Hit {
    std::int32_t frame = 0;
    std::int32_t note = 0;
    std::int32_t velocity = 127;
    std::int32_t draws = 0;
};

// Random draws a trigger makes in a kit: the House cymbals draw nothing; the hat envelope draws two,
// the crash and ride six (a one-stage envelope's two and a two-stage envelope's four).
inline std::int32_t triggerDraws(KitModel kit, std::int32_t note)
{
    if (kit == KitModel::House)
        return 0;
    return note == kCrashNote || note == kRideNote ? 6 : 2;
}

template <typename T> struct EngineOutput {
    std::vector<T> left;
    std::vector<T> right;
};

// Called at the start of every frame, before that frame's notes: sees the state the previous frame left.
using EngineProbe = std::function<void(const VoiceEngine&, std::int32_t)>;

inline std::unique_ptr<VoiceEngine>
freshEngine(const std::vector<std::pair<std::int32_t, float>>& parameters = {})
{
    auto engine = std::make_unique<VoiceEngine>();
    EXPECT_TRUE(engine->initEngine());
    engine->setSampleRate(44100.0f);
    for (std::int32_t index = 0; index < kParameterCount; ++index)
        engine->setParameter(index, kParameterTable[static_cast<std::size_t>(index)].defaultValue);
    for (const auto& [index, value] : parameters)
        engine->setParameter(index, value);
    return engine;
}

// Renders frames frames of kit in precision T on a fresh engine, with the random sequence started
// from the same state every time, so renderings that make the same draws in the same order are
// comparable sample for sample.
template <typename T>
EngineOutput<T> renderEngine(KitModel kit, std::int32_t frames, const std::vector<Hit>& hits,
                             const std::vector<std::pair<std::int32_t, float>>& parameters = {},
                             const EngineProbe& probe = {})
{
    auto engine = freshEngine(parameters);
    EngineOutput<T> output;
    output.left.assign(static_cast<std::size_t>(frames), T(0));
    output.right.assign(static_cast<std::size_t>(frames), T(0));
    auto events = [&](std::int32_t frame) {
        if (probe)
            probe(*engine, frame);
        for (const Hit& hit : hits) {
            if (hit.frame != frame)
                continue;
            if (hit.note != 0)
                engine->triggerNote(kit, hit.note, hit.velocity);
            for (std::int32_t n = 0; n < hit.draws; ++n)
                nextRandom();
        }
    };
    const std::uint32_t saved = randomState();
    setRandomState(1);
    if constexpr (std::is_same_v<T, float>)
        engine->process(kit, output.left.data(), output.right.data(), frames, events);
    else
        engine->processDouble(kit, output.left.data(), output.right.data(), frames, events);
    setRandomState(saved);
    return output;
}

// Largest magnitude of the samples [from, to) of a channel, widened to double.
template <typename T> double peakBetween(const std::vector<T>& channel, std::size_t from, std::size_t to)
{
    double peak = 0.0;
    for (std::size_t i = from; i < to && i < channel.size(); ++i)
        peak = std::max(peak, std::abs(static_cast<double>(channel[i])));
    return peak;
}

// Largest difference of two channels over the samples [from, to), widened to double.
template <typename T>
double differenceBetween(const std::vector<T>& a, const std::vector<T>& b, std::size_t from, std::size_t to)
{
    double difference = 0.0;
    for (std::size_t i = from; i < to && i < a.size() && i < b.size(); ++i)
        difference = std::max(difference, std::abs(static_cast<double>(a[i]) - static_cast<double>(b[i])));
    return difference;
}

// True when the samples [from, to) of two channels are identical.
template <typename T>
bool identicalBetween(const std::vector<T>& a, const std::vector<T>& b, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to; ++i)
        if (a.at(i) != b.at(i))
            return false;
    return true;
}

} // namespace korval::testing
