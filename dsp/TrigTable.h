// Sine and cosine of N equally spaced angles over one turn, in both precisions, so that filters can
// form their coefficients without calling trigonometric functions.
#pragma once

#include "dsp/LaneSet.h"

#include "dsp/TableMemory.h"

#include <cstdint>
#include <type_traits>

namespace korval {
KORVAL_LANES_BEGIN

class TrigTable {
public:
    // Largest number of angle steps a build accepts; indices then stay well inside 32 bits.
    static constexpr std::uint32_t kMaxSize = 1u << 20;

    // Fills sine and cosine of i x 2pi/size for i = 0..size (size + 1 entries; the last one is the
    // full turn). Set-up only. Rebuilding releases the earlier arrays first. Size 0 leaves the table
    // empty and succeeds; a failed allocation or a size above kMaxSize returns false and leaves the
    // table empty (size 0), so no reader can index arrays that were not filled.
    bool build(std::uint32_t size);

    // N, the number of angle steps per turn (0 while empty), and N - 1.
    std::uint32_t size() const { return tableSize; }
    std::int32_t lastIndex() const { return lastEntry; }

    // The N + 1 sines and cosines of one precision, null while empty.
    template <typename T> const T* sine() const
    {
        static_assert(std::is_same_v<T, float> || std::is_same_v<T, double>);
        if constexpr (std::is_same_v<T, float>)
            return singleSine.data();
        else
            return doubleSine.data();
    }
    template <typename T> const T* cosine() const
    {
        static_assert(std::is_same_v<T, float> || std::is_same_v<T, double>);
        if constexpr (std::is_same_v<T, float>)
            return singleCosine.data();
        else
            return doubleCosine.data();
    }

private:
    void clear();

    std::uint32_t tableSize = 0;
    std::int32_t lastEntry = -1;
    TableArray<float> singleSine;
    TableArray<float> singleCosine;
    TableArray<double> doubleSine;
    TableArray<double> doubleCosine;
};

KORVAL_LANES_END
} // namespace korval
