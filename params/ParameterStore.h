// The raw values of the 48 parameters, stored exactly as received and read back unchanged.
#pragma once

#include "params/ParameterTable.h"

#include <array>
#include <cstdint>

namespace korval {

class ParameterStore {
public:
    // Stores value for a valid index; any other index is ignored.
    void set(std::int32_t index, float value)
    {
        if (isParameterIndex(index))
            values[static_cast<std::size_t>(index)] = value;
    }

    // The last value stored, 0 for an index outside 0..47.
    float get(std::int32_t index) const
    {
        return isParameterIndex(index) ? values[static_cast<std::size_t>(index)] : 0.0f;
    }

private:
    std::array<float, kParameterCount> values{};
};

} // namespace korval
