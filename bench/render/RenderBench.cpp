// The offline renderer on a dense one-minute part, per kit and precision: instance, host calls,
// event lists and interleaving included, file writing left out. "realtime" is seconds of audio
// rendered per second of processor time.
#include "app/OfflineRenderer.h"
#include "host/PluginEntry.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

using korval::TimedEvent;

constexpr std::int32_t kSampleRate = 44100;
constexpr double kSeconds = 60.0;
constexpr double kStepSeconds = 0.125; // sixteenths at 120 bpm

// Every step has a closed or open hat; every note 35..51 sounds in every bar of sixteen steps:
// kicks on the beats, snares and clap on the back beats, rimshot, the six tom notes, ride eighths
// and a crash on each downbeat.
std::vector<TimedEvent> densePart()
{
    struct Hit {
        int step;
        std::uint8_t note;
    };
    const Hit bar[] = {{0, 36}, {4, 35}, {8, 36}, {12, 35}, {4, 38},  {12, 40}, {12, 39}, {3, 37},
                       {6, 41}, {7, 43}, {9, 45}, {10, 47}, {13, 48}, {15, 50}, {0, 49},  {0, 51},
                       {2, 51}, {4, 51}, {6, 51}, {8, 51},  {10, 51}, {12, 51}, {14, 51}, {5, 44}};
    std::vector<TimedEvent> events;
    const int steps = static_cast<int>(kSeconds / kStepSeconds);
    for (int step = 0; step < steps; ++step) {
        const auto frame = static_cast<std::int64_t>(step * kStepSeconds * kSampleRate);
        const int inBar = step % 16;
        events.push_back({frame, 0x99, static_cast<std::uint8_t>(inBar % 4 == 2 ? 46 : 42), 100});
        for (const Hit& hit : bar) {
            if (hit.step == inBar)
                events.push_back({frame, 0x99, hit.note, static_cast<std::uint8_t>(80 + 3 * inBar)});
        }
    }
    return events;
}

void renderDensePart(benchmark::State& state, std::int32_t kit, korval::Precision precision)
{
    korval::RenderJob job;
    job.settings.program = kit;
    job.settings.sampleRate = kSampleRate;
    job.settings.blockSize = 512;
    job.settings.precision = precision;
    job.events = densePart();
    job.songFrames = static_cast<std::int64_t>(kSeconds * kSampleRate);
    job.end = korval::RenderEnd::ExactLength;
    job.frames = job.songFrames;
    korval::RenderCallbacks callbacks;
    double checksum = 0.0;
    callbacks.write = [&checksum](const double* interleaved, std::int64_t frames) {
        checksum += interleaved[2 * frames - 1];
        return true;
    };
    for (auto _ : state) {
        const korval::RenderResult result = korval::renderSong(&VSTPluginMain, job, callbacks);
        if (!result.ok)
            state.SkipWithError(result.error.c_str());
        benchmark::DoNotOptimize(checksum);
    }
    state.counters["realtime"] =
        benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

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

BENCHMARK_MAIN();
