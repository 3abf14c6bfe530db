// Cost of one step of the one-pole filters and the six-square bank, in each precision.
#include "bench/BenchSupport.h"
#include "dsp/OnePoleLowPass.h"
#include "dsp/SquareOscillatorBank.h"
#include "dsp/StereoOnePoleHighPass.h"

#include <benchmark/benchmark.h>

#include <type_traits>
#include <vector>

namespace {

using korval::bench::nextInput;

template <typename T> void onePoleLowPassStep(benchmark::State& state)
{
    korval::OnePoleLowPass filter;
    // Setup runs once, ahead of the loop, so only the filtering is timed. It takes float arguments
    // for both precisions.
    filter.setup(2500.0f, 44100.0f);
    T x = T(0);
    for (auto _ : state) {
        if constexpr (std::is_same_v<T, float>)
            benchmark::DoNotOptimize(filter.process(nextInput(x)));
        else
            benchmark::DoNotOptimize(filter.processDouble(nextInput(x)));
    }
}
BENCHMARK_TEMPLATE(onePoleLowPassStep, float);
BENCHMARK_TEMPLATE(onePoleLowPassStep, double);

template <typename T> void stereoOnePoleHighPassStep(benchmark::State& state)
{
    korval::StereoOnePoleHighPass filter;
    filter.setup(300.0f, 44100.0f);
    T x = T(0);
    for (auto _ : state) {
        // One input sample serves both channels, the right one negated, so the sequence advances
        // once per step.
        const T left = nextInput(x);
        if constexpr (std::is_same_v<T, float>) {
            filter.process(left, -left);
            benchmark::DoNotOptimize(filter.leftOutput());
            benchmark::DoNotOptimize(filter.rightOutput());
        } else {
            filter.processDouble(left, -left);
            benchmark::DoNotOptimize(filter.leftOutputDouble());
            benchmark::DoNotOptimize(filter.rightOutputDouble());
        }
    }
}
BENCHMARK_TEMPLATE(stereoOnePoleHighPassStep, float);
BENCHMARK_TEMPLATE(stereoOnePoleHighPassStep, double);

template <typename T> void squareOscillatorBankStep(benchmark::State& state)
{
    korval::SquareOscillatorBank bank;
    // Left non-const on purpose of the loop below, which hands it to DoNotOptimize as a value that
    // may change.
    T invSampleRate = T(1) / T(44100);
    for (auto _ : state) {
        // Makes the compiler treat the rate as unknown at every pass. Otherwise it could fold the
        // constant, or move work that depends only on the rate out of the loop, and the step would
        // look cheaper than it is.
        benchmark::DoNotOptimize(invSampleRate);
        if constexpr (std::is_same_v<T, float>) {
            bank.process(1.0f, invSampleRate);
            benchmark::DoNotOptimize(bank.sumOutput());
            benchmark::DoNotOptimize(bank.pairOutput());
        } else {
            bank.processDouble(1.0, invSampleRate);
            benchmark::DoNotOptimize(bank.sumOutputDouble());
            benchmark::DoNotOptimize(bank.pairOutputDouble());
        }
    }
}
BENCHMARK_TEMPLATE(squareOscillatorBankStep, float);
BENCHMARK_TEMPLATE(squareOscillatorBankStep, double);

} // namespace

// A run of 256 steps, the form the engine uses, per step.
template <typename T> void squareOscillatorBankRun(benchmark::State& state)
{
    korval::SquareOscillatorBank bank;
    T invSampleRate = T(1) / T(44100);
    constexpr std::int32_t kFrames = 256;
    // Allocated once before the loop; each run overwrites the same 256 frames, so no allocation is
    // timed.
    std::vector<T> sum(kFrames), pair(kFrames);
    for (auto _ : state) {
        benchmark::DoNotOptimize(invSampleRate);
        bank.processRun(T(1), invSampleRate, sum.data(), pair.data(), kFrames);
        // Exposes the buffer's address, so that the ClobberMemory after it forces the samples to
        // be really written.
        benchmark::DoNotOptimize(sum.data());
        benchmark::ClobberMemory();
    }
    // One iteration is a whole run, so the items are steps: 1000 iterations report 256000. Compare
    // the item rate with the single-step case, since the time per iteration covers 256 steps.
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK_TEMPLATE(squareOscillatorBankRun, float);
BENCHMARK_TEMPLATE(squareOscillatorBankRun, double);
