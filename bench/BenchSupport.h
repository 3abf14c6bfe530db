// Helpers shared by the benchmark cases: one block of either precision's frame loop, a voice engine set
// up as a fresh instance, the harness that plays a note pattern through it block after block and
// reports the time per frame, and a cheap input for the filter steps.
#pragma once

#include "params/ParameterTable.h"
#include "voices/VoiceEngine.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace korval::bench {

// Frames per block in the pattern cases: a usual host block size.
inline constexpr std::int32_t kBlockFrames = 256;

// One block of kit through the frame loop of precision T; events(i) runs at the start of frame i.
template <typename T, typename Events>
void processBlock(VoiceEngine& engine, KitModel kit, T* left, T* right, std::int32_t frames, Events&& events)
{
    if constexpr (std::is_same_v<T, float>)
        engine.process(kit, left, right, frames, events);
    else
        engine.processDouble(kit, left, right, frames, events);
}

// An engine as a fresh instance holds it: tables built, 44.1 kHz, every parameter at its default. Null,
// with the case marked as failed, when the engine cannot be initialised.
inline std::unique_ptr<VoiceEngine> freshEngine(benchmark::State& state)
{
    auto engine = std::make_unique<VoiceEngine>();
    if (!engine->initEngine()) {
        state.SkipWithError("engine initialisation failed");
        return nullptr;
    }
    engine->setSampleRate(44100.0f);
    for (std::int32_t index = 0; index < kParameterCount; ++index)
        engine->setParameter(index, kParameterTable[static_cast<std::size_t>(index)].defaultValue);
    return engine;
}

// The first frame after `frame` of a pattern that strikes at count frames spaced `spacing` apart from
// the start of every period of `period` frames.
inline std::int64_t nextStrike(std::int64_t frame, std::int64_t spacing, std::int64_t count,
                               std::int64_t period)
{
    const std::int64_t position = frame % period;
    const std::int64_t slot = position / spacing + 1;
    return frame - position + (slot < count ? slot * spacing : period);
}

// Renders blocks of kBlockFrames of Kit in precision T for as long as the case runs. strike(frame),
// with the frame's number counted from the first block, triggers that frame's notes and returns the
// next frame at which it strikes again; it is called at frame 0 and at each frame it names, as a host's
// events would be. Reports the frames as items and the elapsed time per frame.
template <KitModel Kit, typename T, typename Strike>
void renderPattern(benchmark::State& state, VoiceEngine& engine, Strike&& strike)
{
    std::vector<T> left(kBlockFrames);
    std::vector<T> right(kBlockFrames);
    std::int64_t frame = 0;
    std::int64_t next = 0;
    auto events = [&](std::int32_t i) {
        if (frame + i == next)
            next = strike(frame + i);
        const std::int64_t ahead = next - frame;
        return static_cast<std::int32_t>(ahead < kBlockFrames ? ahead : kBlockFrames);
    };
    for (auto _ : state) {
        processBlock(engine, Kit, left.data(), right.data(), kBlockFrames, events);
        frame += kBlockFrames;
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
    const auto frames = static_cast<double>(state.iterations()) * kBlockFrames;
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
    // Elapsed time per frame (shown in ns).
    state.counters["time_per_frame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A cheap input that changes every step and never settles, so no step runs on flushed silence.
template <typename T> T nextInput(T& x)
{
    x = x > T(0.5) ? x - T(1.25) : x + T(0.375);
    return x;
}

} // namespace korval::bench
