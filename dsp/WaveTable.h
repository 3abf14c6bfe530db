// One cycle of a waveform in N points plus a zero guard point, in both precisions, with the phase
// step per hertz for the current sample rate. Read by WavetableOscillator.
#pragma once

#include "dsp/LaneSet.h"

#include "dsp/TableMemory.h"

#include <cstdint>
#include <type_traits>

namespace korval {
KORVAL_LANES_BEGIN

class WaveTable {
public:
    // Largest number of points a table accepts; phases then stay exact in single precision.
    static constexpr std::uint32_t kMaxSize = 1u << 20;

    // Releases any earlier arrays, then allocates size + 1 zeroed entries in each precision. Set-up
    // only. Size 0 leaves the table empty and succeeds; a failed allocation or a size above kMaxSize
    // leaves it empty (size 0, no arrays) and returns false.
    bool allocate(std::uint32_t size);

    // A sine blended with a nine-segment piecewise-linear shape (three parts sine, one part shape):
    // the sine's zero crossings at 0 and N/2 stay, the cycle is flattened and skewed. Writes entries
    // 0..N-1 of both arrays; does nothing on an empty table.
    void fillShapedSine();
    // sin(2pi i / N) into entries 0..N-1 of both arrays; does nothing on an empty table.
    void fillSine();

    // Sets the phase step per hertz, N / sampleRate, in both precisions: the single value is the
    // single-precision quotient, the double value N divided by the same single-precision rate.
    // Does nothing on an empty table.
    void setSampleRate(float sampleRate);

    // N, the points per cycle (0 while empty).
    std::uint32_t size() const { return tableSize; }

    // Table points advanced per sample for 1 Hz, in one precision.
    template <typename T> T stepPerHertz() const
    {
        static_assert(std::is_same_v<T, float> || std::is_same_v<T, double>);
        if constexpr (std::is_same_v<T, float>)
            return singleStepPerHertz;
        else
            return doubleStepPerHertz;
    }

    // The N + 1 entries of one precision (entry N is the zero guard), null while empty.
    template <typename T> const T* entries() const
    {
        static_assert(std::is_same_v<T, float> || std::is_same_v<T, double>);
        if constexpr (std::is_same_v<T, float>)
            return singleTable.data();
        else
            return doubleTable.data();
    }

private:
    template <typename T> void writeShapedSine(T* table, T angleStep) const;
    template <typename T> void writeSine(T* table, T angleStep) const;
    void clear();

    std::uint32_t tableSize = 0;
    float singleStepPerHertz = 0.0f;
    TableArray<float> singleTable;
    double doubleStepPerHertz = 0.0;
    TableArray<double> doubleTable;
};

KORVAL_LANES_END
} // namespace korval
