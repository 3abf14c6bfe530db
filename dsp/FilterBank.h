// Independent second-order filters of one precision stepped side by side, one filter per vector lane:
// band-passes (BandPassFilter) and biquads (BiquadFilter). Each lane runs its filter's own per-sample formula
// in the same order, with its own coefficients and history, so every filter gives exactly the samples it
// gives stepped alone.
#pragma once

#include "dsp/LaneSet.h"

#include "dsp/BandPassFilter.h"
#include "dsp/BiquadFilter.h"
#include "dsp/SampleVector.h"
#include "dsp/SecondOrderRecursion.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace korval {
KORVAL_LANES_BEGIN

// The lanes for N filters: whole vectors, the lanes past N padded with zero coefficients and history,
// which compute zeros.
template <typename T, std::size_t N> struct FilterLanes {
    using Vector = SampleVector<T>;
    static constexpr std::size_t kLanes = Vector::kLanes;
    static constexpr std::size_t kVectors = (N + kLanes - 1) / kLanes;
    static constexpr std::size_t kSlots = kVectors * kLanes;
    // Bit k set for each lane k of vector v that holds a filter.
    static constexpr int filterLanes(std::size_t v)
    {
        const std::size_t used = N - v * kLanes < kLanes ? N - v * kLanes : kLanes;
        return (1 << used) - 1;
    }
};

// The feedback part y = f - a1 y1 - a2 y2 of N filters side by side, f being each filter's feed-forward
// part already formed, for a caller that steps it one frame at a time inside a frame loop of its own
// (so that it overlaps the caller's other per-frame work). Filled and taken back by the filter banks.
template <typename T, std::size_t N> struct FeedbackLanes {
    using Lanes = FilterLanes<T, N>;
    using Vector = typename Lanes::Vector;
    Vector a1[Lanes::kVectors];
    Vector a2[Lanes::kVectors];
    Vector y1[Lanes::kVectors]; // flushed, as the filters keep them
    Vector y2[Lanes::kVectors];
    Vector last[Lanes::kVectors]; // the last outputs, unflushed
    // From frame steadyFrom on every frame's feed-forward parts are steady (filters run on past their
    // input), held here instead of in the rows.
    std::int32_t steadyFrom = std::numeric_limits<std::int32_t>::max();
    Vector steady[Lanes::kVectors];

    // Frame i of rows (kSlots values per frame): the frame's feed-forward parts in, its outputs out.
    [[gnu::always_inline]] void step(T* rows, std::int32_t i)
    {
        T* row = rows + static_cast<std::size_t>(i) * Lanes::kSlots;
        const bool isSteady = i >= steadyFrom;
#pragma GCC unroll 4
        for (std::size_t v = 0; v < Lanes::kVectors; ++v) {
            T* at = row + v * Lanes::kLanes;
            const Vector f = isSteady ? steady[v] : Vector::load(at);
            const Vector y = secondOrderFeedback(f, a1[v], a2[v], y1[v], y2[v], Lanes::filterLanes(v));
            y.store(at);
            last[v] = y;
        }
    }
};

// What the band-pass and biquad banks share: each filter's feedback coefficients, history and last
// output of precision T in vector lanes, taken from the filters (already updated for the run) and
// given back to them.
template <typename T, std::size_t N, typename Filter> class FilterBankLanes {
public:
    using Lanes = FilterLanes<T, N>;
    using Vector = typename Lanes::Vector;
    using Slots = std::array<T, Lanes::kSlots>;
    static constexpr std::size_t kSlots = Lanes::kSlots;

    // The state of the feedback part, for a caller that steps it (FeedbackLanes::step) over the rows
    // of feed-forward parts a bank formed, and the state its steps left given back.
    FeedbackLanes<T, N> feedback() const
    {
        FeedbackLanes<T, N> lanes;
        for (std::size_t v = 0; v < Lanes::kVectors; ++v) {
            lanes.a1[v] = feedback1[v];
            lanes.a2[v] = feedback2[v];
            lanes.y1[v] = output1[v];
            lanes.y2[v] = output2[v];
            lanes.last[v] = last[v];
            lanes.steady[v] = steadyForward[v];
        }
        lanes.steadyFrom = steadyFrom;
        return lanes;
    }
    void setFeedback(const FeedbackLanes<T, N>& lanes)
    {
        for (std::size_t v = 0; v < Lanes::kVectors; ++v) {
            output1[v] = lanes.y1[v];
            output2[v] = lanes.y2[v];
            last[v] = lanes.last[v];
        }
    }

    // Gives each filter its history and last output back, after a run of at least one sample.
    [[gnu::always_inline]] void store() const
    {
        Slots x1{}, x2{}, y1{}, y2{}, y{};
        for (std::size_t v = 0; v < Lanes::kVectors; ++v) {
            const std::size_t at = v * Lanes::kLanes;
            input1[v].store(&x1[at]);
            input2[v].store(&x2[at]);
            output1[v].store(&y1[at]);
            output2[v].store(&y2[at]);
            last[v].store(&y[at]);
        }
        for (std::size_t k = 0; k < N; ++k)
            targets[k]->template setHistory<T>(x1[k], x2[k], y1[k], y2[k], y[k]);
    }

protected:
    [[gnu::always_inline]] explicit FilterBankLanes(const std::array<Filter*, N>& filters) : targets(filters)
    {
        load(feedback1, [](const auto& state) { return state.a1; });
        load(feedback2, [](const auto& state) { return state.a2; });
        load(input1, [](const auto& state) { return state.x1; });
        load(input2, [](const auto& state) { return state.x2; });
        load(output1, [](const auto& state) { return state.y1; });
        load(output2, [](const auto& state) { return state.y2; });
    }

    // One value of each filter's state of precision T into vector lanes, zero past N.
    template <typename Field> [[gnu::always_inline]] void load(Vector* out, Field field) const
    {
        Slots values{};
        for (std::size_t k = 0; k < N; ++k)
            values[k] = field(targets[k]->template lane<T>());
        for (std::size_t v = 0; v < Lanes::kVectors; ++v)
            out[v] = Vector::load(&values[v * Lanes::kLanes]);
    }

    std::array<Filter*, N> targets;
    Vector feedback1[Lanes::kVectors];
    Vector feedback2[Lanes::kVectors];
    Vector input1[Lanes::kVectors];
    Vector input2[Lanes::kVectors];
    Vector output1[Lanes::kVectors];
    Vector output2[Lanes::kVectors];
    Vector last[Lanes::kVectors] = {};
    // Where a bank's feed-forward run leaves its part steady: from frame steadyFrom on, steadyForward.
    std::int32_t steadyFrom = std::numeric_limits<std::int32_t>::max();
    Vector steadyForward[Lanes::kVectors] = {};
};

// N band-passes, y = g x - g x2 - a1 y1 - a2 y2 in each lane.
template <typename T, std::size_t N> class BandPassBank : public FilterBankLanes<T, N, BandPassFilter> {
    using Base = FilterBankLanes<T, N, BandPassFilter>;
    using Base::feedback1;
    using Base::feedback2;
    using Base::input1;
    using Base::input2;
    using Base::last;
    using Base::output1;
    using Base::output2;
    using Base::targets;

public:
    using Base::kSlots;
    using typename Base::Lanes;
    using typename Base::Slots;
    using typename Base::Vector;

    [[gnu::always_inline]] explicit BandPassBank(const std::array<BandPassFilter*, N>& filters)
        : Base(filters)
    {
        Base::load(gain, [](const BandPassFilterLane<T>& state) { return state.g; });
    }

    // count samples into each filter: frame i's inputs are x[i * kSlots + k], its outputs go to
    // y[i * kSlots + k] (k < N; the padding slots of x must hold zeros).
    [[gnu::always_inline]] void processRun(const T* x, T* y, std::int32_t count)
    {
        processRunThen(x, y, count, [](std::int32_t) {});
    }

    // processRun, calling afterFrame(i) once frame i's outputs are stored, so that work on the outputs
    // runs inside the filters' loop, alongside their recursion.
    template <typename AfterFrame>
    [[gnu::always_inline]] void processRunThen(const T* x, T* y, std::int32_t count, AfterFrame&& afterFrame)
    {
        for (std::int32_t i = 0; i < count; ++i) {
            const std::size_t at = static_cast<std::size_t>(i) * Lanes::kSlots;
            // Unrolled, so every vector of state stays in a register.
#pragma GCC unroll 4
            for (std::size_t v = 0; v < Lanes::kVectors; ++v)
                step(v, Vector::load(x + at + v * Lanes::kLanes)).store(y + at + v * Lanes::kLanes);
            afterFrame(i);
        }
    }

    // One input x[i] into every filter for count frames, outputs of frame i to y[i * kSlots ..]: the
    // bank's state is held in local variables for the run, so the recursion stays in registers.
    [[gnu::always_inline]] void processSameInputRun(const T* x, T* y, std::int32_t count)
    {
        runSameInput<false>(x, y, count, 0, nullptr, nullptr, nullptr, [](std::int32_t) {});
    }

    // The coefficient vectors of the vector that holds lane k, for each of count frames of a run in
    // which lane k's filter is updated before every frame to table entry entries[i] at the resonance
    // it was last updated with: frame i's vectors go to g, a1 and a2 at i * kLanes. A change of entry
    // gives the coefficients an update forms for it; the other lanes keep theirs, and so do the
    // filters themselves.
    void sweptCoefficientsRun(std::size_t k, const std::int32_t* entries, const TrigTable& table,
                              std::int32_t count, T* g, T* a1, T* a2) const
    {
        const BandPassFilterLane<T>& state = targets[k]->template lane<T>();
        const std::size_t v = k / Lanes::kLanes;
        const std::size_t at = k % Lanes::kLanes;
        const T resonance = state.lastResonance;
        std::int32_t entry = state.coefficientIndex;
        Vector gains = gain[v].withLane(at, state.g);
        Vector feedbacks1 = feedback1[v].withLane(at, state.a1);
        Vector feedbacks2 = feedback2[v].withLane(at, state.a2);
        for (std::int32_t i = 0; i < count; ++i) {
            if (entries[i] != entry) {
                entry = entries[i];
                const BandPassCoefficients<T> coefficients = bandPassCoefficients(entry, resonance, table);
                gains = gains.withLane(at, coefficients.g);
                feedbacks1 = feedbacks1.withLane(at, coefficients.a1);
                feedbacks2 = feedbacks2.withLane(at, coefficients.a2);
            }
            const std::size_t to = static_cast<std::size_t>(i) * Lanes::kLanes;
            gains.store(g + to);
            feedbacks1.store(a1 + to);
            feedbacks2.store(a2 + to);
        }
    }

    // processSameInputRun with the coefficients of the vector that holds lane k taken for each frame
    // from g, a1 and a2 as sweptCoefficientsRun gives them.
    [[gnu::always_inline]] void processSameInputRunSwept(const T* x, T* y, std::int32_t count, std::size_t k,
                                                         const T* g, const T* a1, const T* a2)
    {
        runSameInput<true>(x, y, count, k / Lanes::kLanes, g, a1, a2, [](std::int32_t) {});
    }

    // processSameInputRun (Swept false; k, g, a1 and a2 unused) or processSameInputRunSwept (Swept
    // true), calling afterFrame(i) once frame i's outputs are stored, so that work on the outputs runs
    // inside the filters' loop, alongside their recursion.
    template <bool Swept, typename AfterFrame>
    [[gnu::always_inline]] void processSameInputRunThen(const T* x, T* y, std::int32_t count, std::size_t k,
                                                        const T* g, const T* a1, const T* a2,
                                                        AfterFrame&& afterFrame)
    {
        runSameInput<Swept>(x, y, count, k / Lanes::kLanes, g, a1, a2, afterFrame);
    }

private:
    // The same-input run; with Swept, vector sweptVector takes its coefficients for frame i from
    // sweptGain, sweptFeedback1 and sweptFeedback2 at i * kLanes; afterFrame(i) follows frame i.
    template <bool Swept, typename AfterFrame>
    [[gnu::always_inline]] void runSameInput(const T* x, T* y, std::int32_t count, std::size_t sweptVector,
                                             const T* sweptGain, const T* sweptFeedback1,
                                             const T* sweptFeedback2, AfterFrame&& afterFrame)
    {
        constexpr std::size_t kVectors = Lanes::kVectors;
        Vector g[kVectors], a1[kVectors], a2[kVectors], x1[kVectors], x2[kVectors], y1[kVectors],
            y2[kVectors];
        Vector out[kVectors];
#pragma GCC unroll 4
        for (std::size_t v = 0; v < kVectors; ++v) {
            g[v] = gain[v];
            a1[v] = feedback1[v];
            a2[v] = feedback2[v];
            x1[v] = input1[v];
            x2[v] = input2[v];
            y1[v] = output1[v];
            y2[v] = output2[v];
            out[v] = last[v];
        }
        for (std::int32_t i = 0; i < count; ++i) {
            const Vector in = Vector::all(x[i]);
#pragma GCC unroll 4
            for (std::size_t v = 0; v < kVectors; ++v) {
                if constexpr (Swept) {
                    if (v == sweptVector) {
                        const std::size_t from = static_cast<std::size_t>(i) * Lanes::kLanes;
                        g[v] = Vector::load(sweptGain + from);
                        a1[v] = Vector::load(sweptFeedback1 + from);
                        a2[v] = Vector::load(sweptFeedback2 + from);
                    }
                }
                out[v] = secondOrderFeedback(bandPassFeedForward(g[v], in, x2[v]), a1[v], a2[v], y1[v], y2[v],
                                             Lanes::filterLanes(v));
                x2[v] = x1[v];
                x1[v] = in;
                out[v].store(y + static_cast<std::size_t>(i) * Lanes::kSlots + v * Lanes::kLanes);
            }
            afterFrame(i);
        }
#pragma GCC unroll 4
        for (std::size_t v = 0; v < kVectors; ++v) {
            if constexpr (Swept) {
                // The swept vector's coefficients are those of the run's last frame.
                if (v == sweptVector) {
                    gain[v] = g[v];
                    feedback1[v] = a1[v];
                    feedback2[v] = a2[v];
                }
            }
            input1[v] = x1[v];
            input2[v] = x2[v];
            output1[v] = y1[v];
            output2[v] = y2[v];
            last[v] = out[v];
        }
    }

    [[gnu::always_inline]] Vector step(std::size_t v, Vector in)
    {
        const Vector out = secondOrderFeedback(bandPassFeedForward(gain[v], in, input2[v]), feedback1[v],
                                               feedback2[v], output1[v], output2[v], Lanes::filterLanes(v));
        input2[v] = input1[v];
        input1[v] = in;
        last[v] = out;
        return out;
    }

    Vector gain[Lanes::kVectors];
};

// N biquads (low- or high-pass alike), y = b0 (x + x2) + b1 x1 - a1 y1 - a2 y2 in each lane, in two
// parts: the feed-forward part for a whole run, then the feedback part frame by frame (FeedbackLanes).
template <typename T, std::size_t N> class BiquadBank : public FilterBankLanes<T, N, BiquadFilter> {
    using Base = FilterBankLanes<T, N, BiquadFilter>;
    using Base::input1;
    using Base::input2;
    using Base::steadyForward;
    using Base::steadyFrom;

public:
    using Base::kSlots;
    using typename Base::Lanes;
    using typename Base::Vector;

    [[gnu::always_inline]] explicit BiquadBank(const std::array<BiquadFilter*, N>& filters) : Base(filters)
    {
        Base::load(forward0, [](const BiquadFilterLane<T>& state) { return state.b0; });
        Base::load(forward1, [](const BiquadFilterLane<T>& state) { return state.b1; });
    }

    // The feed-forward part b0 (x + x2) + b1 x1 of count frames into f, frame i's at f[i * kSlots + k]:
    // frame i's inputs are x[i * kSlots + k] for i < inputCount (the padding slots of x must hold
    // zeros) and zero from inputCount on, so x needs only the frames that carry input. The input
    // history advances through the run; the feedback part, stepped over f (feedback(), then
    // setFeedback()), completes each frame's output as one processUpdated() call of each filter forms it.
    [[gnu::always_inline]] void forwardRun(const T* x, std::int32_t inputCount, std::int32_t count, T* f)
    {
        constexpr std::size_t kLanes = Lanes::kLanes;
        constexpr std::size_t kVectors = Lanes::kVectors;
        const std::int32_t fed = inputCount < count ? inputCount : count;
        // Past two frames of zero input the part is the same in every frame: formed once and handed to the
        // feedback part as its steady part (feedback()), the rows of those frames left as they are.
        const std::int32_t varying = fed + 2 < count ? fed + 2 : count;
        std::int32_t i = 0;
        for (; i < varying; ++i) {
#pragma GCC unroll 4
            for (std::size_t v = 0; v < kVectors; ++v) {
                const std::size_t at = static_cast<std::size_t>(i) * kSlots + v * kLanes;
                const Vector in = i < fed ? Vector::load(x + at) : Vector::zero();
                biquadFeedForward(forward0[v], forward1[v], in, input1[v], input2[v]).store(f + at);
                input2[v] = input1[v];
                input1[v] = in;
            }
        }
        if (i < count) {
            for (std::size_t v = 0; v < kVectors; ++v)
                steadyForward[v] =
                    biquadFeedForward(forward0[v], forward1[v], Vector::zero(), input1[v], input2[v]);
            steadyFrom = i;
        }
    }

private:
    Vector forward0[Lanes::kVectors];
    Vector forward1[Lanes::kVectors];
};

KORVAL_LANES_END
} // namespace korval
