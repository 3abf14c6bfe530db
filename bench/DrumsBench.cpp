// Cost of one frame of the voice engine playing a dense pattern of bass drum, snare and toms, per kit
// and precision. Every one of notes 35, 36, 38, 40, 41, 43, 45, 47, 48 and 50 is hit once every
// 2048 frames (46 ms at 44.1 kHz), at staggered frames, so all three groups sound nearly all the time.
#include "params/ParameterTable.h"
#include "voices/VoiceEngine.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using korval::KitModel;

constexpr std::array<std::int32_t, 10> kNotes = {35, 36, 38, 40, 41, 43, 45, 47, 48, 50};
constexpr std::int32_t kPatternFrames = 2048;
constexpr std::int32_t kBlockFrames = 256;

template <KitModel Kit, typename T> void denseDrumPattern(benchmark::State& state)
{
    auto engine = std::make_unique<korval::VoiceEngine>();
    if (!engine->initEngine()) {
        state.SkipWithError("engine initialisation failed");
        return;
    }
    engine->setSampleRate(44100.0f);
    for (std::int32_t index = 0; index < korval::kParameterCount; ++index)
        engine->setParameter(index, korval::kParameterTable[static_cast<std::size_t>(index)].defaultValue);

    std::vector<T> left(kBlockFrames);
    std::vector<T> right(kBlockFrames);
    std::int64_t frame = 0;
    auto events = [&](std::int32_t i) {
        const std::int64_t position = (frame + i) % kPatternFrames;
        for (std::size_t n = 0; n < kNotes.size(); ++n)
            if (position == static_cast<std::int64_t>(n) * (kPatternFrames / 16))
                engine->triggerNote(Kit, kNotes[n], 100);
    };
    for (auto _ : state) {
        if constexpr (std::is_same_v<T, float>)
            engine->process(Kit, left.data(), right.data(), kBlockFrames, events);
        else
            engine->processDouble(Kit, left.data(), right.data(), kBlockFrames, events);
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

BENCHMARK_TEMPLATE(denseDrumPattern, KitModel::House, float);
BENCHMARK_TEMPLATE(denseDrumPattern, KitModel::House, double);
BENCHMARK_TEMPLATE(denseDrumPattern, KitModel::Elektro, float);
BENCHMARK_TEMPLATE(denseDrumPattern, KitModel::Elektro, double);
BENCHMARK_TEMPLATE(denseDrumPattern, KitModel::Classic, float);
BENCHMARK_TEMPLATE(denseDrumPattern, KitModel::Classic, double);

} // namespace
