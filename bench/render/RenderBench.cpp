// The offline renderer on a dense one-minute part, per kit and precision: instance, host calls,
// event lists and interleaving included, file writing left out. "realtime" is seconds of audio
// rendered per second of processor time.
#include "app/OfflineRenderer.h"
#include "bench/DensePart.h"
#include "host/PluginEntry.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

using korval::bench::densePart;
using korval::bench::kDenseSampleRate;
using korval::bench::kDenseSeconds;

void renderDensePart(benchmark::State& state, std::int32_t kit, korval::Precision precision)
{
    korval::RenderJob job;
    job.settings.program = kit;
    job.settings.sampleRate = kDenseSampleRate;
    job.settings.blockSize = 512;
    job.settings.precision = precision;
    job.events = densePart();
    // Derived from the same constants as the part; a minute at 44.1 kHz is 2,646,000 frames. With
    // ExactLength and the same count in job.frames, every iteration asks for an equal amount of
    // audio.
    job.songFrames = static_cast<std::int64_t>(kDenseSeconds * kDenseSampleRate);
    job.end = korval::RenderEnd::ExactLength;
    job.frames = job.songFrames;
    korval::RenderCallbacks callbacks;
    double checksum = 0.0;
    callbacks.write = [&checksum](const double* interleaved, std::int64_t frames) {
        // Reads just the second channel of the last frame, index 1023 for 512 frames, so the sink
        // adds little to the measured time. It needs at least one frame per call.
        checksum += interleaved[2 * frames - 1];
        return true;
    };
    for (auto _ : state) {
        const korval::RenderResult result = korval::renderSong(&VSTPluginMain, job, callbacks);
        if (!result.ok)
            state.SkipWithError(result.error.c_str());
        benchmark::DoNotOptimize(checksum);
    }
    // The total audio length over all iterations, which kIsRate divides by the measured time: ten
    // one-minute renders in 5 s give 120.
    state.counters["realtime"] = benchmark::Counter(kDenseSeconds * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

// The captured number is the program the job selects: 0 House, 1 Elektro, 2 Classic. The unit
// changes how the times are shown, not the realtime counter.
BENCHMARK_CAPTURE(renderDensePart, SingleHouse, 0, korval::Precision::Single)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderDensePart, SingleElektro, 1, korval::Precision::Single)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderDensePart, SingleClassic, 2, korval::Precision::Single)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderDensePart, DoubleHouse, 0, korval::Precision::Double)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderDensePart, DoubleElektro, 1, korval::Precision::Double)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderDensePart, DoubleClassic, 2, korval::Precision::Double)
    ->Unit(benchmark::kMillisecond);

} // namespace

// Defines main, so it has to stand outside the unnamed namespace and occur once per program.
BENCHMARK_MAIN();
