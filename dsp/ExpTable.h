// Exponential lookup 2^x over a symmetric range of octaves, with linear interpolation, in both
// precisions: turns pitch offsets in octaves into frequency factors without a power function per frame.
#pragma once

#include "dsp/TableIndex.h"
#include "dsp/TableMemory.h"

#include <cstdint>
#include <type_traits>

namespace korval {

template <typename T> struct ExpLane {
    TableArray<T> table;      // 2M + 2 entries: 2^((n - M) / pointsPerOctave), then a guard
    T octaves = T(0);         // half-range of the domain in octaves
    T pointsPerOctave = T(0); // table points per octave
};

class ExpTable {
public:
    // Largest number of points per half-range (octaves x points per octave) a build accepts; it keeps
    // every position exact in single precision and every index well inside 32 bits.
    static constexpr std::uint32_t kMaxHalfPoints = 1u << 20;

    // Allocates and fills both tables for 2^x on [-octaves, +octaves]. Set-up only. A failed
    // allocation, or a range beyond kMaxHalfPoints, returns false and leaves the table empty.
    bool build(std::uint32_t octaves, std::uint32_t pointsPerOctave);

    // 2^x, read from the table of the argument's precision. Arguments outside [-octaves, +octaves]
    // are held at the nearer end (2^-octaves or 2^octaves) and NaN reads the lower end, so no read
    // ever leaves the table. An empty table gives the neutral factor 1.
    [[gnu::always_inline]] float lookup(float x) const { return read(singleLane, x); }
    [[gnu::always_inline]] double lookup(double x) const { return read(doubleLane, x); }

    // The entries of one precision (null while empty) and their number, 2M + 2 including the guard.
    template <typename T> const T* entries() const
    {
        static_assert(std::is_same_v<T, float> || std::is_same_v<T, double>);
        if constexpr (std::is_same_v<T, float>)
            return singleLane.table.data();
        else
            return doubleLane.table.data();
    }
    std::size_t entryCount() const { return doubleLane.table.size(); }

private:
    template <typename T> [[gnu::always_inline]] T read(const ExpLane<T>& lane, T x) const
    {
        const T* t = lane.table.data();
        if (t == nullptr)
            return T(1);
        // In single precision the position is a float product, so it is rounded to single here.
        T position = (x + lane.octaves) * lane.pointsPerOctave;
        const T top = static_cast<T>(topPoint);
        if (!(position > T(0)))
            position = T(0);
        else if (position > top)
            position = top;
        const std::int32_t i = indexOfNonNegative(position);
        const T fraction = position - static_cast<T>(i);
        return t[i] + fraction * (t[i + 1] - t[i]);
    }

    void clear();

    std::int32_t topPoint = 0; // 2M, the entry for +octaves; the guard entry follows it
    ExpLane<float> singleLane;
    ExpLane<double> doubleLane;
};

} // namespace korval
