// The raw values of the 48 parameters, stored exactly as received and read back unchanged. Each value
// is a lock-free atomic: any thread may store or read one at any time.
#pragma once

#include "dsp/LaneSet.h"

#include "params/ParameterTable.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace korval {
KORVAL_LANES_BEGIN

class ParameterStore {
public:
    // Stores value for a valid index; any other index is ignored.
    void set(std::int32_t index, float value)
    {
        if (isParameterIndex(index))
            values[static_cast<std::size_t>(index)].store(value, std::memory_order_relaxed);
    }

    // The last value stored, 0 for an index outside 0..47.
    float get(std::int32_t index) const
    {
        return isParameterIndex(index)
                   ? values[static_cast<std::size_t>(index)].load(std::memory_order_relaxed)
                   : 0.0f;
    }

private:
    static_assert(std::atomic<float>::is_always_lock_free);
    std::array<std::atomic<float>, kParameterCount> values{};
};

KORVAL_LANES_END
} // namespace korval
