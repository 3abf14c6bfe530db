// Cost of one frame of the voice engine while note 37 (House rimshot, Elektro cowbell, Classic scratch)
// or the clap sounds without a break, per kit and precision, next to the same kit with no note at
// all. Each note is struck again before it has ended, so the instrument never falls silent; the idle
// case still runs the every-frame groups (the clap's filters, the Elektro bank, bass drum and toms).
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

using korval::KitModel;

constexpr std::int32_t kNoNote = 0;

// note (0 for none) struck every `period` frames, at the defaults.
template <KitModel Kit, typename T> void soundingPercussion(benchmark::State& state)
{
    const auto note = static_cast<std::int32_t>(state.range(0));
    const auto period = static_cast<std::int64_t>(state.range(1));
    const auto engine = korval::bench::freshEngine(state);
    if (!engine)
        return;
    korval::bench::renderPattern<Kit, T>(state, *engine, [&](std::int64_t frame) {
        if (note != kNoNote && frame % period == 0)
            engine->triggerNote(Kit, note, 100);
        // With no note nothing is ever due again.
        return note != kNoNote ? korval::bench::nextStrike(frame, period, 1, period)
                               : frame + (std::int64_t{1} << 40);
    });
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
