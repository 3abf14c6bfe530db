// Cost of one lookup in the shared tables, one random value and one wavetable oscillator step, in each
// precision, plus the one-off cost and memory of building each table.
#include "dsp/ExpTable.h"
#include "dsp/Random.h"
#include "dsp/TableIndex.h"
#include "dsp/TrigTable.h"
#include "dsp/WaveTable.h"
#include "dsp/WavetableOscillator.h"

#include <benchmark/benchmark.h>

#include <type_traits>

namespace {

// An argument that moves every call across the whole domain, so no lookup repeats the last one.
template <typename T> T nextArgument(T& x, T low, T span)
{
    // Each call advances x by about 38% of the span and wraps at most once, which is enough
    // because the step is shorter than the span. The caller's x must start within low..low + span,
    // and it carries the position to the next call. With low -8 and span 16, x goes 0, 6.11, then
    // 12.22, which wraps to -3.78.
    x = x + span * T(0.38196601);
    if (x > low + span)
        x = x - span;
    return x;
}

template <typename T> void expTableLookup(benchmark::State& state)
{
    korval::ExpTable table;
    if (!table.build(8, 512)) {
        // The library accepts a return before the timing loop only after SkipWithError; otherwise
        // a case that never enters its loop is a failed check.
        state.SkipWithError("build failed");
        return;
    }
    T x = T(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(table.lookup(nextArgument(x, T(-8), T(16))));
}
BENCHMARK_TEMPLATE(expTableLookup, float);
BENCHMARK_TEMPLATE(expTableLookup, double);

// The index of a frequency and the two reads a filter makes when its coefficients change.
template <typename T> void trigTableRead(benchmark::State& state)
{
    korval::TrigTable table;
    if (!table.build(4096)) {
        state.SkipWithError("build failed");
        return;
    }
    // Fetched once outside the loop, so the timing covers the index calculation and the two reads,
    // not the choice of the precision's table.
    const T* sine = table.sine<T>();
    const T* cosine = table.cosine<T>();
    const T size = static_cast<T>(table.size());
    const T invSampleRate = T(1) / T(44100);
    T frequency = T(100);
    for (auto _ : state) {
        // The argument stays within 100..22050 Hz, so its share of the sample rate is at most one
        // half and the index stays in the first half of the table. The first step gives 8484 Hz,
        // about 0.192 of the table size.
        const std::int32_t i =
            korval::indexOf(size * (nextArgument(frequency, T(100), T(21950)) * invSampleRate));
        benchmark::DoNotOptimize(sine[i]);
        benchmark::DoNotOptimize(cosine[i]);
    }
}
BENCHMARK_TEMPLATE(trigTableRead, float);
BENCHMARK_TEMPLATE(trigTableRead, double);

void whiteNoise(benchmark::State& state)
{
    // The draw from nextRandom() is part of the measured time, not just the scaling.
    for (auto _ : state)
        benchmark::DoNotOptimize(korval::whiteNoise(korval::nextRandom()));
}
BENCHMARK(whiteNoise);

void singleWhiteNoise(benchmark::State& state)
{
    // Also timed with its draw, plus the narrowing to float.
    for (auto _ : state)
        benchmark::DoNotOptimize(static_cast<float>(korval::whiteNoiseWithSingleScale(korval::nextRandom())));
}
BENCHMARK(singleWhiteNoise);

void jitterFactor(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(korval::jitterFactor(0.00025));
}
BENCHMARK(jitterFactor);

template <typename T> void wavetableOscillatorStep(benchmark::State& state)
{
    korval::WaveTable table;
    if (!table.allocate(4096)) {
        state.SkipWithError("allocation failed");
        return;
    }
    table.fillShapedSine();
    table.setSampleRate(44100.0f);
    korval::WavetableOscillator oscillator;
    oscillator.bind(table);
    // A slow sweep, so the argument changes and the limit is taken on every step.
    T frequency = T(40);
    for (auto _ : state) {
        // Each step raises the frequency by 0.01%, so a sweep from 40 Hz takes about 62,000 steps
        // before it starts over. The last value passes 20000 by at most 2 Hz and so remains below
        // the 22050 limit.
        frequency = frequency < T(20000) ? frequency * T(1.0001) : T(40);
        // Chosen at compile time, so the loop carries no precision test.
        if constexpr (std::is_same_v<T, float>)
            benchmark::DoNotOptimize(oscillator.process(frequency, T(22050)));
        else
            benchmark::DoNotOptimize(oscillator.processDouble(frequency, T(22050)));
    }
}
BENCHMARK_TEMPLATE(wavetableOscillatorStep, float);
BENCHMARK_TEMPLATE(wavetableOscillatorStep, double);

template <typename T> void wavetableOscillatorSteadyStep(benchmark::State& state)
{
    korval::WaveTable table;
    if (!table.allocate(4096)) {
        state.SkipWithError("allocation failed");
        return;
    }
    // Differs from the sweep case in two ways, the plain sine here and the constant 440 Hz below,
    // so a gap between their times is not due to the frequency alone.
    table.fillSine();
    table.setSampleRate(44100.0f);
    korval::WavetableOscillator oscillator;
    oscillator.bind(table);
    for (auto _ : state) {
        if constexpr (std::is_same_v<T, float>)
            benchmark::DoNotOptimize(oscillator.process(T(440), T(22050)));
        else
            benchmark::DoNotOptimize(oscillator.processDouble(T(440), T(22050)));
    }
}
BENCHMARK_TEMPLATE(wavetableOscillatorSteadyStep, float);
BENCHMARK_TEMPLATE(wavetableOscillatorSteadyStep, double);

// Set-up: one build of each table as the engine makes it, with the table bytes it holds.
template <typename Build> void measureBuild(benchmark::State& state, Build build)
{
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::size_t before = korval::tableMemory::liveBytes();
        // build() returns the live byte count taken while its table still exists, so the
        // difference is that table's share: 1000 before and 5000 during gives 4000. The value is
        // overwritten on each pass, so the counter shows the last build rather than a sum.
        bytes = build() - before;
    }
    state.counters["tableBytes"] = static_cast<double>(bytes);
}

void expTableBuild(benchmark::State& state)
{
    measureBuild(state, [] {
        korval::ExpTable table;
        benchmark::DoNotOptimize(table.build(8, 512));
        // The return value is computed before the local table is destroyed, so its memory is still
        // counted. The destruction then falls inside the timed iteration too.
        return korval::tableMemory::liveBytes();
    });
}
BENCHMARK(expTableBuild)->Unit(benchmark::kMicrosecond);

void trigTableBuild(benchmark::State& state)
{
    measureBuild(state, [] {
        korval::TrigTable table;
        benchmark::DoNotOptimize(table.build(4096));
        return korval::tableMemory::liveBytes();
    });
}
BENCHMARK(trigTableBuild)->Unit(benchmark::kMicrosecond);

void shapedSineTableBuild(benchmark::State& state)
{
    measureBuild(state, [] {
        korval::WaveTable table;
        benchmark::DoNotOptimize(table.allocate(4096));
        table.fillShapedSine();
        return korval::tableMemory::liveBytes();
    });
}
BENCHMARK(shapedSineTableBuild)->Unit(benchmark::kMicrosecond);

void sineTableBuild(benchmark::State& state)
{
    measureBuild(state, [] {
        korval::WaveTable table;
        benchmark::DoNotOptimize(table.allocate(4096));
        table.fillSine();
        return korval::tableMemory::liveBytes();
    });
}
BENCHMARK(sineTableBuild)->Unit(benchmark::kMicrosecond);

} // namespace
