// Cost of one step of the crash player and the hi-hat player on the embedded recordings at 44.1 kHz,
// in each precision. The players are restarted whenever they fall silent, so every step reads a byte.
#include "voices/RecordingSet.h"

#include <benchmark/benchmark.h>

namespace {

template <typename T> void samplePlayerStep(benchmark::State& state)
{
    korval::RecordingSet recordings;
    korval::SamplePlayer crash;
    korval::SamplePlayer ride;
    korval::HihatPlayer hats;
    if (!recordings.loadAndBind(korval::findRecording, crash, ride, hats)) {
        state.SkipWithError("recordings missing");
        return;
    }
    recordings.setSampleRate(44100.0f);
    for (auto _ : state) {
        if (crash.lane<T>().level == T(0))
            crash.trigger(1.0f);
        benchmark::DoNotOptimize(crash.step<T>(T(1)));
    }
}
BENCHMARK_TEMPLATE(samplePlayerStep, float);
BENCHMARK_TEMPLATE(samplePlayerStep, double);

template <typename T> void hihatPlayerStep(benchmark::State& state)
{
    korval::RecordingSet recordings;
    korval::SamplePlayer crash;
    korval::SamplePlayer ride;
    korval::HihatPlayer hats;
    if (!recordings.loadAndBind(korval::findRecording, crash, ride, hats)) {
        state.SkipWithError("recordings missing");
        return;
    }
    recordings.setSampleRate(44100.0f);
    for (auto _ : state) {
        if (hats.lane<T>().level == T(0))
            hats.triggerOpen(1.0f);
        benchmark::DoNotOptimize(hats.step<T>(T(1)));
    }
}
BENCHMARK_TEMPLATE(hihatPlayerStep, float);
BENCHMARK_TEMPLATE(hihatPlayerStep, double);

} // namespace
