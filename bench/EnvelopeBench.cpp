// Cost of one step of each envelope, the countdown gate and the clap burst envelopes, in each precision.
// Every block is given its longest times and restarted whenever it finishes, so nearly every measured
// step is a running one.
#include "dsp/AREnvelope.h"
#include "dsp/CountdownGate.h"
#include "dsp/DecayEnvelope.h"
#include "dsp/FourBurstEnvelope.h"
#include "dsp/LinearDecay.h"
#include "dsp/PitchDecayEnvelope.h"
#include "dsp/ThreeBurstEnvelope.h"

#include <benchmark/benchmark.h>

#include <type_traits>

namespace {

// Derived from the same quotient as kScaleD and rounded to float, about 0.0022676. Every trigger
// below is handed both scales, whichever precision the case then steps in.
constexpr float kScaleF = static_cast<float>(100.0 / 44100.0);
constexpr double kScaleD = 100.0 / 44100.0;

// T cannot be deduced from the argument, so callers name it and leave Block to deduction. A block
// has to be stepped in the precision its outputs are read in, which is why each case passes its
// own T to both.
template <typename T, typename Block> void advance(Block& block)
{
    if constexpr (std::is_same_v<T, float>)
        block.process();
    else
        block.processDouble();
}

template <typename T> void arEnvelopeStep(benchmark::State& state)
{
    korval::AREnvelope envelope;
    for (auto _ : state) {
        // The restart test comes before the read, so a pass that finds the envelope finished
        // restarts it and still measures a full read and step. The test and the occasional trigger
        // are inside the timed loop and count towards the result.
        if (envelope.stage() == korval::AREnvelope::kIdle)
            envelope.trigger(1.0f, 1.0f, kScaleF, kScaleD);
        // Read first, advanced second: the pass that triggers consumes the value the trigger left,
        // before any step has been made.
        benchmark::DoNotOptimize(envelope.output<T>());
        advance<T>(envelope);
    }
}
BENCHMARK_TEMPLATE(arEnvelopeStep, float);
BENCHMARK_TEMPLATE(arEnvelopeStep, double);

template <typename T> void pitchDecayEnvelopeStep(benchmark::State& state)
{
    korval::PitchDecayEnvelope envelope;
    for (auto _ : state) {
        if (envelope.stage() == korval::PitchDecayEnvelope::kIdle)
            envelope.trigger(1.0f, 1.0f, 1.0f, kScaleF, kScaleD);
        // Both outputs are consumed, so the work behind each of them stays in the measured step.
        benchmark::DoNotOptimize(envelope.amplitude<T>());
        benchmark::DoNotOptimize(envelope.pitch<T>());
        advance<T>(envelope);
    }
}
BENCHMARK_TEMPLATE(pitchDecayEnvelopeStep, float);
BENCHMARK_TEMPLATE(pitchDecayEnvelopeStep, double);

template <typename T> void decayEnvelopeStep(benchmark::State& state)
{
    korval::DecayEnvelope envelope;
    for (auto _ : state) {
        if (envelope.stage() == korval::DecayEnvelope::kIdle)
            envelope.trigger(1.0f, kScaleF, kScaleD);
        benchmark::DoNotOptimize(envelope.output<T>());
        advance<T>(envelope);
    }
}
BENCHMARK_TEMPLATE(decayEnvelopeStep, float);
BENCHMARK_TEMPLATE(decayEnvelopeStep, double);

template <typename T> void linearDecayStep(benchmark::State& state)
{
    korval::LinearDecay decay;
    for (auto _ : state) {
        if (decay.stage() == korval::LinearDecay::kIdle)
            decay.trigger(1.0f, kScaleF, kScaleD);
        benchmark::DoNotOptimize(decay.value<T>());
        advance<T>(decay);
    }
}
BENCHMARK_TEMPLATE(linearDecayStep, float);
BENCHMARK_TEMPLATE(linearDecayStep, double);

template <typename T> void countdownGateStep(benchmark::State& state)
{
    korval::CountdownGate gate;
    for (auto _ : state) {
        // The gate is restarted by its count rather than by a stage: once remaining() reaches 0 it
        // is set again with the same arguments.
        if (gate.remaining() == 0)
            gate.set(1.0f, 1000.0f, 44100.0f);
        benchmark::DoNotOptimize(gate.value<T>());
        advance<T>(gate);
    }
}
BENCHMARK_TEMPLATE(countdownGateStep, float);
BENCHMARK_TEMPLATE(countdownGateStep, double);

// Envelope comes before T, and the registrations must list them in that order. One body serves
// both burst envelopes because they share the names trigger, stage, mainOutput, tailOutput and
// kResetState.
template <typename Envelope, typename T> void burstEnvelopeStep(benchmark::State& state)
{
    Envelope envelope;
    for (auto _ : state) {
        // Unlike the kIdle tests above this is a range: kResetState and any stage numbered after
        // it count as finished and cause a restart.
        if (envelope.stage() >= Envelope::kResetState)
            envelope.trigger(1.0f, 1.0f, 1.0f, kScaleF, kScaleD);
        // The template keyword is required because envelope's type is a template parameter;
        // without it the < would be parsed as a comparison.
        benchmark::DoNotOptimize(envelope.template mainOutput<T>());
        benchmark::DoNotOptimize(envelope.template tailOutput<T>());
        advance<T>(envelope);
    }
}
BENCHMARK_TEMPLATE(burstEnvelopeStep, korval::FourBurstEnvelope, float);
BENCHMARK_TEMPLATE(burstEnvelopeStep, korval::FourBurstEnvelope, double);
BENCHMARK_TEMPLATE(burstEnvelopeStep, korval::ThreeBurstEnvelope, float);
BENCHMARK_TEMPLATE(burstEnvelopeStep, korval::ThreeBurstEnvelope, double);

} // namespace
