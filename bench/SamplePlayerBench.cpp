// Cost of one step of the crash player and the hi-hat player on the embedded recordings at 44.1 kHz,
// in each precision. The players are restarted whenever they fall silent, so every step reads a byte.
#include "voices/RecordingSet.h"

#include <benchmark/benchmark.h>

namespace {

// The three players bound to the embedded recordings at 44.1 kHz, as the engine binds them.
struct BoundPlayers {
    korval::RecordingSet recordings;
    korval::SamplePlayer crash;
    korval::SamplePlayer ride;
    korval::HihatPlayer hats;

    // False, with the case marked as failed, when a recording is missing.
    bool bind(benchmark::State& state)
    {
        if (!recordings.loadAndBind(korval::findRecording, crash, ride, hats)) {
            state.SkipWithError("recordings missing");
            return false;
        }
        recordings.setSampleRate(44100.0f);
        return true;
    }
};

template <typename T> void samplePlayerStep(benchmark::State& state)
{
    BoundPlayers players;
    if (!players.bind(state))
        return;
    for (auto _ : state) {
        if (players.crash.lane<T>().level == T(0))
            players.crash.trigger(1.0f);
        benchmark::DoNotOptimize(players.crash.step<T>(T(1)));
    }
}
BENCHMARK_TEMPLATE(samplePlayerStep, float);
BENCHMARK_TEMPLATE(samplePlayerStep, double);

template <typename T> void hihatPlayerStep(benchmark::State& state)
{
    BoundPlayers players;
    if (!players.bind(state))
        return;
    for (auto _ : state) {
        if (players.hats.lane<T>().level == T(0))
            players.hats.triggerOpen(1.0f);
        benchmark::DoNotOptimize(players.hats.step<T>(T(1)));
    }
}
BENCHMARK_TEMPLATE(hihatPlayerStep, float);
BENCHMARK_TEMPLATE(hihatPlayerStep, double);

} // namespace
