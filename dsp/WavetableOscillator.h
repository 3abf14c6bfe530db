// Phase-accumulating oscillator reading a WaveTable with linear interpolation, in both precisions.
#pragma once

#include "dsp/LaneSet.h"

#include "dsp/TableIndex.h"
#include "dsp/WaveTable.h"

#include <cmath>
#include <cstdint>
#include <type_traits>

namespace korval {
KORVAL_LANES_BEGIN

template <typename T> struct OscillatorLane {
    T phase = T(0);                 // read position in table points, 0 <= phase < N + N/2 in use
    T startPhase = T(0);            // where restart() puts the phase
    T lastFrequencyArgument = T(0); // raw argument of the last call that changed the frequency
    T frequency = T(0);             // |last argument|, limited to the maximum given with it, in Hz
    T output = T(0);                // the sample produced by the last step
};

class WavetableOscillator {
public:
    // Reads `table` from now on (the table must outlive the oscillator) and restarts.
    void bind(const WaveTable& table)
    {
        waveTable = &table;
        restart();
    }

    // Both phases back to their start phase; frequency memory and outputs stay.
    void restart()
    {
        singleLane.phase = singleLane.startPhase;
        doubleLane.phase = doubleLane.startPhase;
    }

    // One sample at `frequency` Hz, never faster than `maximum` (half the sample rate): the output is
    // read at the phase before the advance. A negative frequency runs forwards at its absolute rate.
    [[gnu::always_inline]] float process(float frequency, float maximum) { return step(frequency, maximum); }
    [[gnu::always_inline]] double processDouble(double frequency, double maximum)
    {
        return step(frequency, maximum);
    }

    // The step of T's precision, for callers written as templates over the sample type:
    // process() for float, processDouble() for double.
    template <typename T> [[gnu::always_inline]] T step(T frequency, T maximum);

    float output() const { return singleLane.output; }
    double outputDouble() const { return doubleLane.output; }

    template <typename T> const OscillatorLane<T>& lane() const
    {
        static_assert(std::is_same_v<T, float> || std::is_same_v<T, double>);
        if constexpr (std::is_same_v<T, float>)
            return singleLane;
        else
            return doubleLane;
    }

private:
    template <typename T> OscillatorLane<T>& laneOf()
    {
        if constexpr (std::is_same_v<T, float>)
            return singleLane;
        else
            return doubleLane;
    }

    const WaveTable* waveTable = nullptr;
    OscillatorLane<float> singleLane;
    OscillatorLane<double> doubleLane;
};

template <typename T> inline T WavetableOscillator::step(T frequency, T maximum)
{
    static_assert(std::is_same_v<T, float> || std::is_same_v<T, double>);
    OscillatorLane<T>& lane = laneOf<T>();
    // The absolute value and the limit are taken only when the argument changes (exact comparison,
    // so NaN always counts as a change); a new maximum alone does not alter a running frequency.
    if (frequency != lane.lastFrequencyArgument) {
        lane.lastFrequencyArgument = frequency;
        lane.frequency = std::fabs(frequency);
        if (lane.frequency > maximum)
            lane.frequency = maximum;
    }
    const WaveTable* table = waveTable;
    if (table == nullptr || table->size() == 0) {
        lane.output = T(0);
        return lane.output;
    }
    const auto size = static_cast<std::int32_t>(table->size());
    const T* t = table->entries<T>();

    std::int32_t e = indexOf(lane.phase);
    const T fraction = lane.phase - static_cast<T>(e);
    // With the frequency held below half the rate the phase stays below 1.5 N, so one subtraction
    // wraps it. A frequency remembered from a higher sample rate (or a negative maximum or rate) can
    // carry it further; the remainder then brings any index back into the table.
    if (e >= size) {
        e -= size;
        if (e >= size)
            e %= size;
    } else if (e < 0) {
        e %= size;
        if (e < 0)
            e += size;
    }
    lane.output = t[e] + fraction * (t[e + 1] - t[e]);
    lane.phase = table->stepPerHertz<T>() * lane.frequency + static_cast<T>(e) + fraction;
    return lane.output;
}

KORVAL_LANES_END
} // namespace korval
