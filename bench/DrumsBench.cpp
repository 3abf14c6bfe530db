// Cost of one frame of the voice engine playing a dense pattern of bass drum, snare and toms, per kit
// and precision. Every one of notes 35, 36, 38, 40, 41, 43, 45, 47, 48 and 50 is hit once every
// 2048 frames (46 ms at 44.1 kHz), at staggered frames, so all three groups sound nearly all the time.
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

namespace {

using korval::KitModel;

constexpr std::array<std::int32_t, 10> kNotes = {35, 36, 38, 40, 41, 43, 45, 47, 48, 50};
constexpr std::int32_t kPatternFrames = 2048;

template <KitModel Kit, typename T> void denseDrumPattern(benchmark::State& state)
{
    const auto engine = korval::bench::freshEngine(state);
    if (!engine)
        return;
    constexpr std::int64_t kSpacing = kPatternFrames / 16;
    korval::bench::renderPattern<Kit, T>(state, *engine, [&](std::int64_t frame) {
        const std::int64_t position = frame % kPatternFrames;
        for (std::size_t n = 0; n < kNotes.size(); ++n)
            if (position == static_cast<std::int64_t>(n) * kSpacing)
                engine->triggerNote(Kit, kNotes[n], 100);
        return korval::bench::nextStrike(frame, kSpacing, static_cast<std::int64_t>(kNotes.size()),
                                         kPatternFrames);
    });
}

BENCHMARK_TEMPLATE(denseDrumPattern, KitModel::House, float);
BENCHMARK_TEMPLATE(denseDrumPattern, KitModel::House, double);
BENCHMARK_TEMPLATE(denseDrumPattern, KitModel::Elektro, float);
BENCHMARK_TEMPLATE(denseDrumPattern, KitModel::Elektro, double);
BENCHMARK_TEMPLATE(denseDrumPattern, KitModel::Classic, float);
BENCHMARK_TEMPLATE(denseDrumPattern, KitModel::Classic, double);

} // namespace
