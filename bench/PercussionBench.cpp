// Cost of one frame of the voice engine while note 37 (House rimshot, Elektro cowbell, Classic scratch)
// or the clap sounds without a break, per kit and precision, next to the same kit with no note at
// all. Each note is struck again before it has ended, so the instrument never falls silent; the idle
// case still runs the every-frame groups (the clap's filters, the Elektro bank, bass drum and toms).
#include "params/ParameterTable.h"
#include "voices/VoiceEngine.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace {

using korval::KitModel;

constexpr std::int32_t kBlockFrames = 256;
constexpr std::int32_t kNoNote = 0;

// note (0 for none) struck every `period` frames, at the defaults.
template <KitModel Kit, typename T> void soundingPercussion(benchmark::State& state)
{
    const auto note = static_cast<std::int32_t>(state.range(0));
    const auto period = static_cast<std::int64_t>(state.range(1));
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
        if (note != kNoNote && (frame + i) % period == 0)
            engine->triggerNote(Kit, note, 100);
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

// Arguments: note, retrigger period in frames. The rimshot lasts 478 frames, the scratch 1319, the
// cowbell 6327 and the clap about 14000.
void percussionCases(benchmark::internal::Benchmark* bench)
{
    bench->ArgNames({"note", "period"});
    bench->Args({kNoNote, 1});
    bench->Args({37, 256});
    bench->Args({39, 8192});
}

BENCHMARK_TEMPLATE(soundingPercussion, KitModel::House, float)->Apply(percussionCases);
BENCHMARK_TEMPLATE(soundingPercussion, KitModel::House, double)->Apply(percussionCases);
BENCHMARK_TEMPLATE(soundingPercussion, KitModel::Elektro, float)->Apply(percussionCases);
BENCHMARK_TEMPLATE(soundingPercussion, KitModel::Elektro, double)->Apply(percussionCases);
BENCHMARK_TEMPLATE(soundingPercussion, KitModel::Classic, float)->Apply(percussionCases);
BENCHMARK_TEMPLATE(soundingPercussion, KitModel::Classic, double)->Apply(percussionCases);

} // namespace
