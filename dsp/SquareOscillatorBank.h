// Six free-running square waves at fixed, unrelated frequencies: an inharmonic source with two mixes.
#pragma once

#include "dsp/LaneSet.h"

#include "dsp/SampleVector.h"
#include "dsp/TwinLanes.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace korval {
KORVAL_LANES_BEGIN

// The bank's two mixes for one combination of high and low squares.
template <typename T> struct SquareMix {
    T sum = T(0);  // 0.4 * the sum of all six squares
    T pair = T(0); // squares 1 and 2
};

// Each square is +0.5 or -0.5, so both mixes depend only on which squares are high: entry m holds the
// mixes with square n + 1 high where bit n of m is set, formed with the same operations in the same
// order as a single step forms them.
template <typename T> constexpr std::array<SquareMix<T>, 64> makeSquareMixes()
{
    std::array<SquareMix<T>, 64> mixes{};
    for (std::size_t mask = 0; mask < mixes.size(); ++mask) {
        T squares[6] = {};
        for (std::size_t n = 0; n < 6; ++n)
            squares[n] = (mask >> n & 1) != 0 ? T(0.5) : T(-0.5);
        mixes[mask].pair = squares[0] + squares[1];
        T total = squares[0];
        for (std::size_t n = 1; n < 6; ++n)
            total += squares[n];
        mixes[mask].sum = T(0.4) * total;
    }
    return mixes;
}

template <typename T> inline constexpr std::array<SquareMix<T>, 64> kSquareMixes = makeSquareMixes<T>();

// One precision's state, in the order sum output, pair output, phases 1 to 6.
template <typename T> struct SquareOscillatorBankLane {
    T sumOutput = T(0);  // 0.4 * the sum of all six squares: -1.2 .. +1.2 in steps of 0.4
    T pairOutput = T(0); // squares 1 and 2: -1, 0 or +1
    T phases[6] = {};    // in cycles, 0 <= phase < 1 while the step stays below one cycle
};

class SquareOscillatorBank {
public:
    static constexpr int kSquareCount = 6;

    // Advances all six squares by one sample; the outputs come from the advanced phases. The engine
    // calls it once per frame with multiplier 1 and its 1 / sampleRate.
    [[gnu::always_inline]] void process(float multiplier, float invSampleRate)
    {
        step(singleLane, kFrequencies, multiplier, invSampleRate);
    }
    [[gnu::always_inline]] void processDouble(double multiplier, double invSampleRate)
    {
        step(doubleLane, kFrequenciesDouble, multiplier, invSampleRate);
    }

    // The steps of a run of precision T with one multiplier: step(i) advances the six phases side by
    // side in vector lanes, with the per-step products formed once, and keeps the step's two mixes in
    // sum[i] and pair[i], read from kSquareMixes by which squares are high. Each step is exactly one
    // process call; finishRun() gives the bank the state the steps left. A caller can so step the bank
    // beside other per-frame work, whose chains then overlap the bank's.
    template <typename T> class RunSteps {
    public:
        [[gnu::always_inline]] void step(std::int32_t i)
        {
            unsigned high = 0;
#pragma GCC unroll 4
            for (std::size_t v = 0; v < kVectors; ++v) {
                // A phase that reached one cycle goes back by one. In double precision whether it does
                // is read from the unmoved phase against the square's threshold, beside the addition,
                // so each step waits for the addition and the subtraction alone; the single copy, whose
                // registers are fuller, compares the moved phase.
                if constexpr (std::is_same_v<T, double>)
                    phase[v] = Vector::wrappedAt(phase[v] + advance[v], phase[v], threshold[v]);
                else
                    phase[v] = Vector::wrapped(phase[v] + advance[v]);
                // High for the first half cycle; exactly half a cycle is already low.
                high |= static_cast<unsigned>(Vector::belowMask(phase[v], Vector::all(T(0.5))))
                        << (v * kLanes);
            }
            // Unused lanes past square 6 hold phase 0, always high: only the six bits count.
            if constexpr (kSlots > kSquareCount)
                high &= 63u;
            const SquareMix<T>& mix = kSquareMixes<T>[high];
            sum[i] = mix.sum;
            pair[i] = mix.pair;
        }

    private:
        friend class SquareOscillatorBank;
        using Vector = SampleVector<T>;
        static constexpr std::size_t kLanes = Vector::kLanes;
        static constexpr std::size_t kVectors = (kSquareCount + kLanes - 1) / kLanes;
        static constexpr std::size_t kSlots = kVectors * kLanes;
        Vector advance[kVectors];
        Vector phase[kVectors];
        Vector threshold[kVectors]; // double steps only: where each phase wraps
        T* sum = nullptr;
        T* pair = nullptr;
    };

    template <typename T> RunSteps<T> runSteps(T multiplier, T invSampleRate, T* sum, T* pair)
    {
        using Steps = RunSteps<T>;
        const SquareOscillatorBankLane<T>& state = lane<T>();
        const T increment = multiplier * invSampleRate;
        T advance[Steps::kSlots] = {};
        T phases[Steps::kSlots] = {};
        for (int n = 0; n < kSquareCount; ++n) {
            advance[n] = frequenciesOf<T>()[n] * increment;
            phases[n] = state.phases[n];
        }
        Steps steps;
        for (std::size_t v = 0; v < Steps::kVectors; ++v) {
            steps.advance[v] = Steps::Vector::load(advance + v * Steps::kLanes);
            steps.phase[v] = Steps::Vector::load(phases + v * Steps::kLanes);
        }
        if constexpr (std::is_same_v<T, double>) {
            // Lanes past square 6 never move, so never reach one cycle.
            T thresholds[Steps::kSlots] = {};
            for (std::size_t n = kSquareCount; n < Steps::kSlots; ++n)
                thresholds[n] = T(1);
            for (std::size_t k = 0; k < static_cast<std::size_t>(kSquareCount); ++k) {
                if (!known.valid ||
                    std::bit_cast<Bits<T>>(known.advance[k]) != std::bit_cast<Bits<T>>(advance[k])) {
                    known.advance[k] = advance[k];
                    known.threshold[k] = wrapThreshold(advance[k]);
                }
                thresholds[k] = known.threshold[k];
            }
            known.valid = true;
            for (std::size_t v = 0; v < Steps::kVectors; ++v)
                steps.threshold[v] = Steps::Vector::load(thresholds + v * Steps::kLanes);
        }
        steps.sum = sum;
        steps.pair = pair;
        return steps;
    }

    // After count >= 1 steps.
    template <typename T> void finishRun(const RunSteps<T>& steps, std::int32_t count)
    {
        using Steps = RunSteps<T>;
        SquareOscillatorBankLane<T>& state = laneFor<T>(singleLane, doubleLane);
        T phases[Steps::kSlots] = {};
        for (std::size_t v = 0; v < Steps::kVectors; ++v)
            steps.phase[v].store(phases + v * Steps::kLanes);
        for (int n = 0; n < kSquareCount; ++n)
            state.phases[n] = phases[n];
        state.pairOutput = steps.pair[count - 1];
        state.sumOutput = steps.sum[count - 1];
    }

    // count steps of precision T with the same multiplier, keeping each step's two mixes in sum[i] and
    // pair[i]: exactly count process calls.
    template <typename T> void processRun(T multiplier, T invSampleRate, T* sum, T* pair, std::int32_t count)
    {
        if (count <= 0)
            return;
        RunSteps<T> steps = runSteps(multiplier, invSampleRate, sum, pair);
        for (std::int32_t i = 0; i < count; ++i)
            steps.step(i);
        finishRun(steps, count);
    }

    template <typename T>
    using Bits = std::conditional_t<std::is_same_v<T, float>, std::uint32_t, std::uint64_t>;

    // The smallest phase p in 0..1 from which p + advance reaches one cycle (1 when none but 1 does).
    // The rounded sum grows with p, so a phase moved on by advance wraps exactly when it started at or
    // above this. Found by halving the range of the values' bit patterns, which order non-negative
    // values as their magnitudes do.
    template <typename T> static T wrapThreshold(T advance)
    {
        Bits<T> low = 0;                             // stays below one cycle, once 0 is ruled out
        Bits<T> high = std::bit_cast<Bits<T>>(T(1)); // reaches one cycle for any advance >= 0
        if (std::bit_cast<T>(low) + advance >= T(1))
            return T(0);
        if (!(T(1) + advance >= T(1)))
            return T(1);
        while (high - low > 1) {
            const Bits<T> middle = low + (high - low) / 2;
            if (std::bit_cast<T>(middle) + advance >= T(1))
                high = middle;
            else
                low = middle;
        }
        return std::bit_cast<T>(high);
    }

    float sumOutput() const
    {
        return singleLane.sumOutput;
    }
    float pairOutput() const
    {
        return singleLane.pairOutput;
    }
    double sumOutputDouble() const
    {
        return doubleLane.sumOutput;
    }
    double pairOutputDouble() const
    {
        return doubleLane.pairOutput;
    }

    // Read access to one precision's state, for code templated on the sample type.
    template <typename T> const SquareOscillatorBankLane<T>& lane() const
    {
        if constexpr (std::is_same_v<T, float>)
            return singleLane;
        else
            return doubleLane;
    }

private:
    // The double steps' wrap thresholds for the last advances a run stepped with; they change only
    // with the rate.
    struct WrapThresholds {
        double advance[kSquareCount] = {};
        double threshold[kSquareCount] = {};
        bool valid = false;
    };

    // Square frequencies in hertz. The single path steps with the single-precision values of the same
    // numbers.
    static constexpr double kFrequenciesDouble[kSquareCount] = {540.54054054, 800.0,       148.5442662,
                                                                865.0519031,  1050.420168, 583.56676};
    static constexpr float kFrequencies[kSquareCount] = {540.54054054f, 800.0f,       148.5442662f,
                                                         865.0519031f,  1050.420168f, 583.56676f};

    template <typename T> static const T (&frequenciesOf())[kSquareCount]
    {
        if constexpr (std::is_same_v<T, float>)
            return kFrequencies;
        else
            return kFrequenciesDouble;
    }

    template <typename T>
    [[gnu::always_inline]] static void step(SquareOscillatorBankLane<T>& state,
                                            const T (&frequencies)[kSquareCount], T multiplier,
                                            T invSampleRate)
    {
        const T increment = multiplier * invSampleRate;
        T advance[kSquareCount] = {};
        for (int n = 0; n < kSquareCount; ++n)
            advance[n] = frequencies[n] * increment;
        advancePhases(state, advance);
    }

    // One step: each phase advances by its frequency times the increment, as one addition. Written
    // without branches and unrolled, so the six squares go through the vector unit side by side.
    template <typename T>
    [[gnu::always_inline]] static void advancePhases(SquareOscillatorBankLane<T>& state,
                                                     const T (&advance)[kSquareCount])
    {
        T squares[kSquareCount] = {};
#pragma GCC unroll 6
        for (int n = 0; n < kSquareCount; ++n) {
            const T moved = state.phases[n] + advance[n];
            const T phase = moved >= T(1) ? moved - T(1) : moved;
            state.phases[n] = phase;
            // High for the first half cycle; exactly half a cycle is already low.
            squares[n] = phase < T(0.5) ? T(0.5) : T(-0.5);
        }
        state.pairOutput = squares[0] + squares[1];
        T sum = squares[0];
#pragma GCC unroll 6
        for (int n = 1; n < kSquareCount; ++n)
            sum += squares[n];
        state.sumOutput = T(0.4) * sum;
    }

    SquareOscillatorBankLane<float> singleLane;
    SquareOscillatorBankLane<double> doubleLane;
    WrapThresholds known;
};

KORVAL_LANES_END
} // namespace korval
