// Cost of one step of the second-order filters in each precision, with steady arguments (the usual
// case) and with an argument that changes every step, so that each step recomputes its coefficients.
#include "dsp/BandPassFilter.h"
#include "dsp/BiquadFilter.h"
#include "dsp/StereoBandPassFilter.h"
#include "dsp/TrigTable.h"

#include <benchmark/benchmark.h>

#include <type_traits>

namespace {

const korval::TrigTable& benchTable()
{
    static const korval::TrigTable table = [] {
        korval::TrigTable built;
        built.build(4096);
        return built;
    }();
    return table;
}

// A cheap input that changes every step and never settles, so no step runs on flushed silence.
template <typename T> T nextInput(T& x)
{
    x = x > T(0.5) ? x - T(1.25) : x + T(0.375);
    return x;
}

// Resonance for one step: steady, or alternating between two values so that every step recomputes.
template <typename T> T resonanceFor(bool recomputing, int step)
{
    return recomputing && (step & 1) ? T(0.51) : T(0.5);
}

template <typename T> void bandPassStep(benchmark::State& state)
{
    const bool recomputing = state.range(0) != 0;
    const korval::TrigTable& table = benchTable();
    const T invSampleRate = T(1) / T(44100);
    const T maxFrequency = T(22050);
    korval::BandPassFilter filter;
    T x = T(0);
    int step = 0;
    for (auto _ : state) {
        const T resonance = resonanceFor<T>(recomputing, step++);
        if constexpr (std::is_same_v<T, float>)
            benchmark::DoNotOptimize(
                filter.process(nextInput(x), 1250.0f, resonance, invSampleRate, maxFrequency, table));
        else
            benchmark::DoNotOptimize(
                filter.processDouble(nextInput(x), 1250.0, resonance, invSampleRate, maxFrequency, table));
    }
}
BENCHMARK_TEMPLATE(bandPassStep, float)->ArgName("recomputing")->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(bandPassStep, double)->ArgName("recomputing")->Arg(0)->Arg(1);

template <typename T> void biquadHighPassStep(benchmark::State& state)
{
    const bool recomputing = state.range(0) != 0;
    const korval::TrigTable& table = benchTable();
    const T invSampleRate = T(1) / T(44100);
    const T maxFrequency = T(22050);
    korval::BiquadFilter filter;
    T x = T(0);
    int step = 0;
    for (auto _ : state) {
        const T resonance = resonanceFor<T>(recomputing, step++);
        if constexpr (std::is_same_v<T, float>)
            benchmark::DoNotOptimize(filter.processHighPass(nextInput(x), 440.0f, resonance, 1.0f,
                                                            invSampleRate, maxFrequency, table));
        else
            benchmark::DoNotOptimize(filter.processHighPassDouble(nextInput(x), 440.0, resonance, 1.0,
                                                                  invSampleRate, maxFrequency, table));
    }
}
BENCHMARK_TEMPLATE(biquadHighPassStep, float)->ArgName("recomputing")->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(biquadHighPassStep, double)->ArgName("recomputing")->Arg(0)->Arg(1);

template <typename T> void biquadLowPassStep(benchmark::State& state)
{
    const bool recomputing = state.range(0) != 0;
    const korval::TrigTable& table = benchTable();
    const T invSampleRate = T(1) / T(44100);
    const T maxFrequency = T(22050);
    korval::BiquadFilter filter;
    T x = T(0);
    int step = 0;
    for (auto _ : state) {
        const T resonance = resonanceFor<T>(recomputing, step++);
        if constexpr (std::is_same_v<T, float>)
            benchmark::DoNotOptimize(
                filter.processLowPass(nextInput(x), 2000.0f, resonance, invSampleRate, maxFrequency, table));
        else
            benchmark::DoNotOptimize(filter.processLowPassDouble(nextInput(x), 2000.0, resonance,
                                                                 invSampleRate, maxFrequency, table));
    }
}
BENCHMARK_TEMPLATE(biquadLowPassStep, float)->ArgName("recomputing")->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(biquadLowPassStep, double)->ArgName("recomputing")->Arg(0)->Arg(1);

template <typename T> void stereoBandPassStep(benchmark::State& state)
{
    const bool recomputing = state.range(0) != 0;
    const korval::TrigTable& table = benchTable();
    const T invSampleRate = T(1) / T(44100);
    korval::StereoBandPassFilter filter;
    T x = T(0);
    int step = 0;
    for (auto _ : state) {
        const T resonance = resonanceFor<T>(recomputing, step++);
        const T left = nextInput(x);
        if constexpr (std::is_same_v<T, float>) {
            filter.process(left, -left, 1250.0f, resonance, invSampleRate, table);
            benchmark::DoNotOptimize(filter.leftOutput());
            benchmark::DoNotOptimize(filter.rightOutput());
        } else {
            filter.processDouble(left, -left, 1250.0, resonance, invSampleRate, table);
            benchmark::DoNotOptimize(filter.leftOutputDouble());
            benchmark::DoNotOptimize(filter.rightOutputDouble());
        }
    }
}
BENCHMARK_TEMPLATE(stereoBandPassStep, float)->ArgName("recomputing")->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(stereoBandPassStep, double)->ArgName("recomputing")->Arg(0)->Arg(1);

} // namespace
