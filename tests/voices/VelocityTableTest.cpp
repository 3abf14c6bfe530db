/*
 * Checks that a velocity reaches its slot as a fraction and the square of that fraction in both
 * precisions, and that a slot index outside the table disturbs no slot.
 */
#include "voices/VelocityTable.h"

#include <gtest/gtest.h>

namespace korval {
namespace {

TEST(VelocityTable, SlotHoldsFractionAndSquareInEachPrecision)
{
    VelocityTable table;
    for (std::int32_t velocity : {1, 64, 100, 127}) {
        table.setVelocity(kClapSlot, velocity);
        const InstrumentSlot& slot = table.slot(kClapSlot);
        // The comparisons are exact, so each expectation is multiplied and squared in its own
        // lane's precision instead of being rounded from the other.
        const float single = static_cast<float>(velocity) * 0.007874016f;
        const double twin = static_cast<double>(velocity) * 0.007874015748031496;
        EXPECT_EQ(slot.singleLane.velocityFraction, single);
        EXPECT_EQ(slot.singleLane.velocitySquared, single * single);
        EXPECT_EQ(slot.doubleLane.velocityFraction, twin);
        EXPECT_EQ(slot.doubleLane.velocitySquared, twin * twin);
    }
    EXPECT_EQ(table.slot(kClapSlot).lane<double>().velocityFraction, 127.0 * 0.007874015748031496);
}

TEST(VelocityTable, OtherSlotsKeepTheirValuesAndBadSlotsAreIgnored)
{
    VelocityTable table;
    table.setVelocity(kSnareSlot, 100);
    // -1 and kSlotCount are the nearest indices outside the range, one at each end.
    table.setVelocity(-1, 50);
    table.setVelocity(kSlotCount, 50);
    for (std::int32_t slot = 0; slot < kSlotCount; ++slot) {
        const float expected = slot == kSnareSlot ? 100.0f * 0.007874016f : 0.0f;
        EXPECT_EQ(table.slot(slot).singleLane.velocityFraction, expected) << "slot " << slot;
    }
}

} // namespace
} // namespace korval
