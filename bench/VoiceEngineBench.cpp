// One block of the voice engine's frame loop per kit and precision, events callback included.
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using korval::KitModel;

template <typename T, KitModel Kit> void renderBlock(benchmark::State& state)
{
    korval::VoiceEngine engine;
    engine.initEngine();
    engine.setSampleRate(44100.0f);
    engine.setParameter(korval::kMasterLevelIndex, 0.75f);
    constexpr std::int32_t kFrames = 512;
    std::vector<T> left(kFrames);
    std::vector<T> right(kFrames);
    std::int32_t served = 0;
    for (auto _ : state) {
        // Nothing is due in the block, as the events of a host with no notes say.
        auto events = [&served](std::int32_t frame) {
            served += frame;
            return kFrames;
        };
        korval::bench::processBlock(engine, Kit, left.data(), right.data(), kFrames, events);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(served);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

BENCHMARK(renderBlock<float, KitModel::House>)->Name("VoiceEngine/SingleHouse512");
BENCHMARK(renderBlock<float, KitModel::Elektro>)->Name("VoiceEngine/SingleElektro512");
BENCHMARK(renderBlock<float, KitModel::Classic>)->Name("VoiceEngine/SingleClassic512");
BENCHMARK(renderBlock<double, KitModel::House>)->Name("VoiceEngine/DoubleHouse512");
BENCHMARK(renderBlock<double, KitModel::Elektro>)->Name("VoiceEngine/DoubleElektro512");
BENCHMARK(renderBlock<double, KitModel::Classic>)->Name("VoiceEngine/DoubleClassic512");

} // namespace
