// Independent second-order filters of one precision stepped side by side, one filter per vector lane:
// band-passes (BandPassFilter, and the two channels of StereoBandPassFilter) and biquads
// (BiquadFilter). Each lane runs its filter's own per-sample formula in the same order, with its own
// coefficients and history, so every filter gives exactly the samples it gives stepped alone.
#pragma once

#include "dsp/BandPassFilter.h"
#include "dsp/BiquadFilter.h"
#include "dsp/FeedbackFlush.h"
#include "dsp/SampleVector.h"
#include "dsp/StereoBandPassFilter.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace korval {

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
    Vector threshold = Vector::all(kFlushThreshold<T>);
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
            const Vector y = f - a1[v] * y1[v] - a2[v] * y2[v];
            y.store(at);
            Vector::storeFeedback(y, threshold, Lanes::filterLanes(v), y1[v], y2[v]);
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
        for (std::int32_t i = 0; i < count; ++i) {
            const std::size_t at = static_cast<std::size_t>(i) * Lanes::kSlots;
            // Unrolled, so every vector of state stays in a register.
#pragma GCC unroll 4
            for (std::size_t v = 0; v < Lanes::kVectors; ++v)
                step(v, Vector::load(x + at + v * Lanes::kLanes)).store(y + at + v * Lanes::kLanes);
        }
    }

    // One input x[i] into every filter for count frames, outputs of frame i to y[i * kSlots ..]: the
    // bank's state is held in local variables for the run, so the recursion stays in registers.
    [[gnu::always_inline]] void processSameInputRun(const T* x, T* y, std::int32_t count)
    {
        runSameInput<false>(x, y, count, 0, nullptr, nullptr, nullptr);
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
        runSameInput<true>(x, y, count, k / Lanes::kLanes, g, a1, a2);
    }

private:
    // The same-input run; with Swept, vector sweptVector takes its coefficients for frame i from
    // sweptGain, sweptFeedback1 and sweptFeedback2 at i * kLanes.
    template <bool Swept>
    [[gnu::always_inline]] void runSameInput(const T* x, T* y, std::int32_t count, std::size_t sweptVector,
                                             const T* sweptGain, const T* sweptFeedback1,
                                             const T* sweptFeedback2)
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
                out[v] = g[v] * in - g[v] * x2[v] - a1[v] * y1[v] - a2[v] * y2[v];
                x2[v] = x1[v];
                x1[v] = in;
                Vector::storeFeedback(out[v], threshold, Lanes::filterLanes(v), y1[v], y2[v]);
                out[v].store(y + static_cast<std::size_t>(i) * Lanes::kSlots + v * Lanes::kLanes);
            }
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
        const Vector out =
            gain[v] * in - gain[v] * input2[v] - feedback1[v] * output1[v] - feedback2[v] * output2[v];
        input2[v] = input1[v];
        input1[v] = in;
        Vector::storeFeedback(out, threshold, Lanes::filterLanes(v), output1[v], output2[v]);
        last[v] = out;
        return out;
    }

    Vector gain[Lanes::kVectors];
    Vector threshold = Vector::all(kFlushThreshold<T>);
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
                (forward0[v] * (in + input2[v]) + forward1[v] * input1[v]).store(f + at);
                input2[v] = input1[v];
                input1[v] = in;
            }
        }
        if (i < count) {
            for (std::size_t v = 0; v < kVectors; ++v)
                steadyForward[v] = forward0[v] * (Vector::zero() + input2[v]) + forward1[v] * input1[v];
            steadyFrom = i;
        }
    }

private:
    Vector forward0[Lanes::kVectors];
    Vector forward1[Lanes::kVectors];
};

// Turns rows[j] (frame j of a block of kLanes frames, one lane per filter) into columns[k] (filter k,
// one lane per frame). Only moves values.
template <typename T>
[[gnu::always_inline]] inline void transposeLanes(const SampleVector<T>* rows, SampleVector<T>* columns)
{
#if KORVAL_SAMPLE_VECTOR_SSE2
    if constexpr (std::is_same_v<T, float>) {
        const __m128 low01 = _mm_unpacklo_ps(rows[0].v, rows[1].v);
        const __m128 low23 = _mm_unpacklo_ps(rows[2].v, rows[3].v);
        const __m128 high01 = _mm_unpackhi_ps(rows[0].v, rows[1].v);
        const __m128 high23 = _mm_unpackhi_ps(rows[2].v, rows[3].v);
        columns[0].v = _mm_movelh_ps(low01, low23);
        columns[1].v = _mm_movehl_ps(low23, low01);
        columns[2].v = _mm_movelh_ps(high01, high23);
        columns[3].v = _mm_movehl_ps(high23, high01);
    } else {
        columns[0].v = _mm_unpacklo_pd(rows[0].v, rows[1].v);
        columns[1].v = _mm_unpackhi_pd(rows[0].v, rows[1].v);
    }
#else
    constexpr std::size_t kLanes = SampleVector<T>::kLanes;
    for (std::size_t k = 0; k < kLanes; ++k)
        for (std::size_t j = 0; j < kLanes; ++j)
            columns[k].v[j] = rows[j].v[k];
#endif
}

// The recursion y[i] = f[i] - a1 y1 - a2 y2 of the band-pass and biquad runs below, in place on f, with
// the flushed feedback of each output; y1, y2 and last (the last output, unflushed) carry the state in
// and out. Two frames per pass swap the roles of y1 and y2 instead of moving values between them.
template <typename T>
[[gnu::always_inline]] inline void feedbackRun(T* f, std::int32_t count, T a1, T a2, T& y1, T& y2, T& last)
{
    T p = y1; // the newer of the two stored outputs
    T q = y2; // the older one
    std::int32_t i = 0;
    for (; i + 2 <= count; i += 2) {
        const T first = f[i] - a1 * p - a2 * q;
        f[i] = first;
        storeFeedbackSwapped(first, q, p); // q now the newer
        const T second = f[i + 1] - a1 * q - a2 * p;
        f[i + 1] = second;
        storeFeedbackSwapped(second, p, q);
        last = second;
    }
    if (i < count) {
        const T y = f[i] - a1 * p - a2 * q;
        f[i] = y;
        storeFeedback(y, p, q);
        last = y;
    }
    y1 = p;
    y2 = q;
}

// The same recursion for a caller that steps it one frame at a time inside a frame loop of its own, so
// that it overlaps the caller's other per-frame work.
template <typename T> struct FeedbackRecursion {
    T a1 = T(0);
    T a2 = T(0);
    T y1 = T(0); // flushed, as the filter keeps it
    T y2 = T(0);
    T last = T(0); // the last output, unflushed

    // The frame's feed-forward part f in, its output out (in place).
    [[gnu::always_inline]] void step(T& f)
    {
        const T y = f - a1 * y1 - a2 * y2;
        f = y;
        storeFeedback(y, y1, y2);
        last = y;
    }
};

// The feed-forward part g x - g x2 of one band-pass with its coefficients in place, for count >= 1
// frames into f: depending on the inputs alone, it is formed for several frames at a time in vector
// lanes, with the same two products and the same subtraction per frame. x and f must not overlap.
template <typename T>
[[gnu::always_inline]] inline void bandPassForward(const BandPassFilterLane<T>& state, const T* x, T* f,
                                                   std::int32_t count)
{
    using Vector = SampleVector<T>;
    constexpr auto kLanes = static_cast<std::int32_t>(Vector::kLanes);
    const T g = state.g;
    // Frames 0 and 1 reach back into the history for x2.
    f[0] = g * x[0] - g * state.x2;
    if (count > 1)
        f[1] = g * x[1] - g * state.x1;
    std::int32_t i = 2;
    const Vector gain = Vector::all(g);
    for (; i + kLanes <= count; i += kLanes)
        (gain * Vector::load(x + i) - gain * Vector::load(x + i - 2)).store(f + i);
    for (; i < count; ++i)
        f[i] = g * x[i] - g * x[i - 2];
}

// The feed-forward part b0 (x + x2) + b1 x1 of one biquad (low- or high-pass), the same way.
template <typename T>
[[gnu::always_inline]] inline void biquadForward(const BiquadFilterLane<T>& state, const T* x, T* f,
                                                 std::int32_t count)
{
    using Vector = SampleVector<T>;
    constexpr auto kLanes = static_cast<std::int32_t>(Vector::kLanes);
    const T b0 = state.b0;
    const T b1 = state.b1;
    // Frames 0 and 1 reach back into the history for x1 and x2.
    f[0] = b0 * (x[0] + state.x2) + b1 * state.x1;
    if (count > 1)
        f[1] = b0 * (x[1] + state.x1) + b1 * x[0];
    std::int32_t i = 2;
    const Vector forward0 = Vector::all(b0);
    const Vector forward1 = Vector::all(b1);
    for (; i + kLanes <= count; i += kLanes)
        (forward0 * (Vector::load(x + i) + Vector::load(x + i - 2)) + forward1 * Vector::load(x + i - 1))
            .store(f + i);
    for (; i < count; ++i)
        f[i] = b0 * (x[i] + x[i - 2]) + b1 * x[i - 1];
}

// count samples through one band-pass whose coefficients are in place (after update()): y[i] is the
// output for x[i], and the filter's history and last output end as count processUpdated() calls leave
// them. The feed-forward part is formed first, then the recursion - a1 y1 - a2 y2 runs on it frame by
// frame. x and y must not overlap.
template <typename Filter, typename T>
[[gnu::always_inline]] inline void secondOrderRun(Filter& filter, const T* x, T* y, std::int32_t count)
{
    if (count <= 0)
        return;
    const auto& state = filter.template lane<T>();
    if constexpr (std::is_same_v<Filter, BandPassFilter>)
        bandPassForward(state, x, y, count);
    else
        biquadForward(state, x, y, count);
    T out = T(0);
    T y1 = state.y1;
    T y2 = state.y2;
    feedbackRun(y, count, state.a1, state.a2, y1, y2, out);
    const T x1 = x[count - 1];
    const T x2 = count > 1 ? x[count - 2] : state.x1;
    filter.template setHistory<T>(x1, x2, y1, y2, out);
}
template <typename T>
[[gnu::always_inline]] inline void bandPassRun(BandPassFilter& filter, const T* x, T* y, std::int32_t count)
{
    secondOrderRun(filter, x, y, count);
}

// The same for one biquad (low- or high-pass) whose coefficients are in place.
template <typename T>
[[gnu::always_inline]] inline void biquadRun(BiquadFilter& filter, const T* x, T* y, std::int32_t count)
{
    secondOrderRun(filter, x, y, count);
}

// A band-pass run that goes on only while the voice sounds: before frame i, more(i) does that frame's
// other work (an envelope's read and step, say) and returns false to stop there, leaving frame i and
// the rest unfiltered. Returns the frames filtered; the filter ends as that many processUpdated()
// calls leave it. The voice's work and the recursion share one loop so their dependency chains
// overlap. The feed-forward part is formed for all count frames; what lies past the stop is unused.
template <typename T, typename More>
[[gnu::always_inline]] inline std::int32_t bandPassRunWhile(BandPassFilter& filter, const T* x, T* y,
                                                            std::int32_t count, More&& more)
{
    if (count <= 0)
        return 0;
    const BandPassFilterLane<T>& state = filter.template lane<T>();
    bandPassForward(state, x, y, count);
    const T a1 = state.a1;
    const T a2 = state.a2;
    T y1 = state.y1;
    T y2 = state.y2;
    T out = state.output;
    std::int32_t i = 0;
    for (; i < count && more(i); ++i) {
        const T v = y[i] - a1 * y1 - a2 * y2;
        y[i] = v;
        storeFeedback(v, y1, y2);
        out = v;
    }
    if (i > 0) {
        const T x1 = x[i - 1];
        const T x2 = i > 1 ? x[i - 2] : state.x1;
        filter.template setHistory<T>(x1, x2, y1, y2, out);
    }
    return i;
}

// Two biquads in series whose coefficients are in place, the second filtering the first one's output,
// going on while more(i) says so as in bandPassRunWhile: low[i] and high[i] are the two outputs for
// x[i], and both filters end as that many processUpdated() calls on each leave them. The first
// filter's feed-forward part is formed beforehand; one loop then runs the voice's work, the first
// recursion and the second filter's whole per-sample formula on the first one's output as it comes,
// so the chains overlap instead of running one after the other. x must not overlap low or high.
template <typename T, typename More>
[[gnu::always_inline]] inline std::int32_t biquadSeriesRunWhile(BiquadFilter& first, BiquadFilter& second,
                                                                const T* x, T* low, T* high,
                                                                std::int32_t count, More&& more)
{
    if (count <= 0)
        return 0;
    const BiquadFilterLane<T>& state = first.template lane<T>();
    biquadForward(state, x, low, count);
    const T a1 = state.a1;
    const T a2 = state.a2;
    T y1 = state.y1;
    T y2 = state.y2;
    T lowOut = state.output;
    const BiquadFilterLane<T>& next = second.template lane<T>();
    const T c0 = next.b0;
    const T c1 = next.b1;
    const T d1 = next.a1;
    const T d2 = next.a2;
    T u1 = next.x1;
    T u2 = next.x2;
    T v1 = next.y1;
    T v2 = next.y2;
    T highOut = next.output;
    std::int32_t i = 0;
    for (; i < count && more(i); ++i) {
        const T l = low[i] - a1 * y1 - a2 * y2;
        low[i] = l;
        storeFeedback(l, y1, y2);
        lowOut = l;
        const T h = c0 * (l + u2) + c1 * u1 - d1 * v1 - d2 * v2;
        high[i] = h;
        u2 = u1;
        u1 = l;
        storeFeedback(h, v1, v2);
        highOut = h;
    }
    if (i > 0) {
        const T x1 = x[i - 1];
        const T x2 = i > 1 ? x[i - 2] : state.x1;
        first.template setHistory<T>(x1, x2, y1, y2, lowOut);
        second.template setHistory<T>(u1, u2, v1, v2, highOut);
    }
    return i;
}

} // namespace korval
