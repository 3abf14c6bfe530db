// The velocity of the last note of each instrument, as a fraction and its square, in both precisions.
#pragma once

#include "dsp/LaneSet.h"

#include <array>
#include <cstdint>
#include <type_traits>

namespace korval {
KORVAL_LANES_BEGIN

// Slots of the table. Slot 1 is the House bass drum's second voice; slot 8 belongs to no note.
inline constexpr std::int32_t kBassDrumSlot = 0;
inline constexpr std::int32_t kBassDrumSecondVoiceSlot = 1;
inline constexpr std::int32_t kSnareSlot = 2;
inline constexpr std::int32_t kRimSlot = 3;
inline constexpr std::int32_t kClapSlot = 4;
inline constexpr std::int32_t kLowTomSlot = 5;
inline constexpr std::int32_t kMidTomSlot = 6;
inline constexpr std::int32_t kHighTomSlot = 7;
inline constexpr std::int32_t kHiHatSlot = 9;
inline constexpr std::int32_t kCrashSlot = 10;
inline constexpr std::int32_t kRideSlot = 11;
inline constexpr std::int32_t kSlotCount = 12;

template <typename T> struct VelocityLane {
    T velocityFraction = T(0); // velocity / 127
    T velocitySquared = T(0);  // velocityFraction * velocityFraction, in the same precision
};

struct InstrumentSlot {
    VelocityLane<float> singleLane;
    VelocityLane<double> doubleLane;

    template <typename T> const VelocityLane<T>& lane() const
    {
        if constexpr (std::is_same_v<T, float>)
            return singleLane;
        else
            return doubleLane;
    }
};

// Slots start at 0 and keep the last velocity written; nothing else clears them.
class VelocityTable {
public:
    // Writes both entries of one slot in both precisions; a slot outside 0..11 is ignored.
    void setVelocity(std::int32_t slotIndex, std::int32_t velocity)
    {
        if (slotIndex < 0 || slotIndex >= kSlotCount)
            return;
        InstrumentSlot& entry = slots[static_cast<std::size_t>(slotIndex)];
        // 1/127 rounded to each precision, multiplied rather than divided.
        const float singleFraction = static_cast<float>(velocity) * 0.007874016f;
        entry.singleLane.velocityFraction = singleFraction;
        entry.singleLane.velocitySquared = singleFraction * singleFraction;
        const double doubleFraction = static_cast<double>(velocity) * 0.007874015748031496;
        entry.doubleLane.velocityFraction = doubleFraction;
        entry.doubleLane.velocitySquared = doubleFraction * doubleFraction;
    }

    // The slot's entries; callers pass one of the k...Slot constants.
    const InstrumentSlot& slot(std::int32_t slotIndex) const
    {
        return slots[static_cast<std::size_t>(slotIndex)];
    }

private:
    std::array<InstrumentSlot, kSlotCount> slots{};
};

KORVAL_LANES_END
} // namespace korval
