// Helpers for the voice engine and instrument group tests: a voice engine set up as a fresh instance
// would be (tables built, recordings bound, 44.1 kHz, default parameters) to play notes at exact frames
// without the note delay and to look at its state frame by frame; shared state and a frame driver that
// run one instrument group on its own the way a kit's frame loop does; and measures of the rendered
// channels and of the random sequence.
#pragma once

#include "dsp/Random.h"
#include "params/ParameterTable.h"
#include "voices/KitModel.h"
#include "voices/SharedState.h"
#include "voices/StereoMix.h"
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

inline constexpr float kTestSampleRate = 44100.0f;

using Precisions = ::testing::Types<float, double>;

inline constexpr KitModel kEveryKit[] = {KitModel::House, KitModel::Elektro, KitModel::Classic};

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

inline constexpr std::int32_t kClosedHatNote = 42;
inline constexpr std::int32_t kOtherClosedHatNote = 44;
inline constexpr std::int32_t kOpenHatNote = 46;
inline constexpr std::int32_t kCrashNote = 49;
inline constexpr std::int32_t kRideNote = 51;

// The whole engine.

// The sample rate and every parameter's default, as a fresh instance applies them to an initialised
// engine.
inline void setUpAsFreshInstance(VoiceEngine& engine)
{
    engine.setSampleRate(kTestSampleRate);
    for (std::int32_t index = 0; index < kParameterCount; ++index)
        engine.setParameter(index, kParameterTable[static_cast<std::size_t>(index)].defaultValue);
}

// One block of kit through the frame loop of precision T; events(i) runs at the start of frame i.
template <typename T, typename Events>
void processBlock(VoiceEngine& engine, KitModel kit, T* left, T* right, std::int32_t frames, Events&& events)
{
    if constexpr (std::is_same_v<T, float>)
        engine.process(kit, left, right, frames, events);
    else
        engine.processDouble(kit, left, right, frames, events);
}

// A fixture holding a fresh engine.
class DrumEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine = std::make_unique<VoiceEngine>();
        ASSERT_TRUE(engine->initEngine());
        setUpAsFreshInstance(*engine);
    }

    // Renders frames frames of kit in precision T; events(i) runs at the start of frame i.
    template <typename T, typename Events>
    void render(KitModel kit, std::vector<T>& left, std::vector<T>& right, std::int32_t frames,
                Events&& events)
    {
        left.assign(static_cast<std::size_t>(frames), T(0));
        right.assign(static_cast<std::size_t>(frames), T(0));
        processBlock(*engine, kit, left.data(), right.data(), frames, events);
    }

    std::unique_ptr<VoiceEngine> engine;
};

inline std::unique_ptr<VoiceEngine>
freshEngine(const std::vector<std::pair<std::int32_t, float>>& parameters = {})
{
    auto engine = std::make_unique<VoiceEngine>();
    EXPECT_TRUE(engine->initEngine());
    setUpAsFreshInstance(*engine);
    for (const auto& [index, value] : parameters)
        engine->setParameter(index, value);
    return engine;
}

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
    processBlock(*engine, kit, output.left.data(), output.right.data(), frames, events);
    setRandomState(saved);
    return output;
}

// One instrument group on its own.

// Builds the tables and sets the engine values for sampleRate, as the engine's set-up does.
inline void prepareSharedState(SharedState& shared, float sampleRate = kTestSampleRate)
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

// One parameter of a group: stored in the shared values, then handed to the group, as the engine does.
template <typename Group>
void setGroupParameter(Group& group, SharedState& shared, std::int32_t index, float u)
{
    shared.parameterValues[static_cast<std::size_t>(index)] = u;
    group.setParameter(shared, index, u);
}

// Every parameter of one group at its default, as a fresh instance applies them.
template <typename Group> void applyDefaults(Group& group, SharedState& shared, ParameterOwner owner)
{
    for (std::int32_t index = 0; index < kParameterCount; ++index) {
        const ParameterInfo& row = kParameterTable[static_cast<std::size_t>(index)];
        if (row.owner == owner)
            setGroupParameter(group, shared, index, row.defaultValue);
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

// Measures.

// Index one past the last sample that is not exactly 0; 0 for a silent channel.
template <typename T> std::size_t soundEnd(const std::vector<T>& channel)
{
    std::size_t end = 0;
    for (std::size_t i = 0; i < channel.size(); ++i)
        if (channel[i] != T(0))
            end = i + 1;
    return end;
}

// Largest magnitude of the samples [from, to) of a channel, widened to double.
template <typename T> double peakBetween(const std::vector<T>& channel, std::size_t from, std::size_t to)
{
    double peak = 0.0;
    for (std::size_t i = from; i < to && i < channel.size(); ++i)
        peak = std::max(peak, std::abs(static_cast<double>(channel[i])));
    return peak;
}

// Largest magnitude of a whole channel, widened to double.
template <typename T> double peakOf(const std::vector<T>& channel)
{
    return peakBetween(channel, 0, channel.size());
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
