// Cost of one step of the second-order filters in each precision, with steady arguments (the usual
// case) and with an argument that changes every step, so that each step recomputes its coefficients.
#include "bench/BenchSupport.h"
#include "dsp/BandPassFilter.h"
#include "dsp/BiquadFilter.h"
#include "dsp/StereoBandPassFilter.h"
#include "dsp/TrigTable.h"

#include <benchmark/benchmark.h>

#include <type_traits>

namespace {

// The function-local static is built on the first call and shared by every case after it.
// FilterDrive makes that call while it is constructed, ahead of the timed loop, so building the
// table is not part of any measured step.
const korval::TrigTable& benchTable()
{
    static const korval::TrigTable table = [] {
        korval::TrigTable built;
        built.build(4096);
        return built;
    }();
    return table;
}

// What every filter case steps with at 44.1 kHz: the table, the rates, an input that never settles and
// a resonance that is steady, or alternates between two values (argument "recomputing" 1) so that
// every step recomputes.
template <typename T> class FilterDrive {
public:
    // Reads the case's first argument, so every benchmark that uses this class must be registered
    // with at least one Arg.
    explicit FilterDrive(const benchmark::State& state) : recomputing(state.range(0) != 0) {}

    T input() { return korval::bench::nextInput(x); }
    // Calls alternate from an even step: with recomputing set they return 0.5, 0.51, 0.5 and so
    // on, otherwise 0.5 each time. The counter advances in both modes, so the harness does nearly
    // the same work in each and the difference between them is mostly the filter's. Call it once
    // per filter step to keep the alternation in time.
    T resonance()
    {
        const bool odd = (step++ & 1) != 0;
        return recomputing && odd ? T(0.51) : T(0.5);
    }

    const korval::TrigTable& table = benchTable();
    const T invSampleRate = T(1) / T(44100);
    const T maxFrequency = T(22050);

private:
    bool recomputing = false;
    // From 0 the input runs 0.375, 0.75, -0.5, -0.125 and so on, and is back at 0 after thirteen
    // steps. All its values are multiples of 0.125, exact in float and double, so both precisions
    // filter the same signal.
    T x = T(0);
    int step = 0;
};

template <typename T> void bandPassStep(benchmark::State& state)
{
    FilterDrive<T> drive(state);
    // The filter outlives the iterations, so its state carries from step to step as it does in
    // running audio. One created inside the loop would have to start afresh each time, and the
    // steady case would lose its meaning.
    korval::BandPassFilter filter;
    for (auto _ : state) {
        const T resonance = drive.resonance();
        // The choice is made at compile time, so the timed loop holds no branch on the precision.
        if constexpr (std::is_same_v<T, float>)
            benchmark::DoNotOptimize(filter.process(drive.input(), 1250.0f, resonance, drive.invSampleRate,
                                                    drive.maxFrequency, drive.table));
        else
            benchmark::DoNotOptimize(filter.processDouble(
                drive.input(), 1250.0, resonance, drive.invSampleRate, drive.maxFrequency, drive.table));
    }
}
// Each line registers two cases, recomputing:0 and recomputing:1; their difference is the price of
// new coefficients at every step.
BENCHMARK_TEMPLATE(bandPassStep, float)->ArgName("recomputing")->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(bandPassStep, double)->ArgName("recomputing")->Arg(0)->Arg(1);

template <typename T> void biquadHighPassStep(benchmark::State& state)
{
    FilterDrive<T> drive(state);
    korval::BiquadFilter filter;
    for (auto _ : state) {
        const T resonance = drive.resonance();
        if constexpr (std::is_same_v<T, float>)
            benchmark::DoNotOptimize(filter.processHighPass(drive.input(), 440.0f, resonance, 1.0f,
                                                            drive.invSampleRate, drive.maxFrequency,
                                                            drive.table));
        else
            benchmark::DoNotOptimize(filter.processHighPassDouble(
                drive.input(), 440.0, resonance, 1.0, drive.invSampleRate, drive.maxFrequency, drive.table));
    }
}
BENCHMARK_TEMPLATE(biquadHighPassStep, float)->ArgName("recomputing")->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(biquadHighPassStep, double)->ArgName("recomputing")->Arg(0)->Arg(1);

template <typename T> void biquadLowPassStep(benchmark::State& state)
{
    FilterDrive<T> drive(state);
    korval::BiquadFilter filter;
    for (auto _ : state) {
        const T resonance = drive.resonance();
        if constexpr (std::is_same_v<T, float>)
            benchmark::DoNotOptimize(filter.processLowPass(
                drive.input(), 2000.0f, resonance, drive.invSampleRate, drive.maxFrequency, drive.table));
        else
            benchmark::DoNotOptimize(filter.processLowPassDouble(
                drive.input(), 2000.0, resonance, drive.invSampleRate, drive.maxFrequency, drive.table));
    }
}
BENCHMARK_TEMPLATE(biquadLowPassStep, float)->ArgName("recomputing")->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(biquadLowPassStep, double)->ArgName("recomputing")->Arg(0)->Arg(1);

template <typename T> void stereoBandPassStep(benchmark::State& state)
{
    FilterDrive<T> drive(state);
    korval::StereoBandPassFilter filter;
    for (auto _ : state) {
        const T resonance = drive.resonance();
        // Each input() call moves the sequence on, so the sample is taken once and negated for the
        // right channel. The two channels then differ in sign at the same cost of input as in the
        // mono cases.
        const T left = drive.input();
        if constexpr (std::is_same_v<T, float>) {
            filter.process(left, -left, 1250.0f, resonance, drive.invSampleRate, drive.table);
            // The step leaves its results in the filter, so both are read and consumed here to
            // keep either channel's work from being optimised away.
            benchmark::DoNotOptimize(filter.leftOutput());
            benchmark::DoNotOptimize(filter.rightOutput());
        } else {
            filter.processDouble(left, -left, 1250.0, resonance, drive.invSampleRate, drive.table);
            benchmark::DoNotOptimize(filter.leftOutputDouble());
            benchmark::DoNotOptimize(filter.rightOutputDouble());
        }
    }
}
BENCHMARK_TEMPLATE(stereoBandPassStep, float)->ArgName("recomputing")->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(stereoBandPassStep, double)->ArgName("recomputing")->Arg(0)->Arg(1);

} // namespace
