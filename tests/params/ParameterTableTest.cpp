/*
 * Pins the fixed facts of the parameter table: which MIDI controller sets which parameter, the
 * default values, and the answer for names that do not exist.
 */
#include "params/ParameterTable.h"

#include <gtest/gtest.h>

namespace korval {
namespace {

TEST(ParameterTable, ControllersFortyToEightySixAndSevenSetTheirParameters)
{
    for (std::int32_t controller = 40; controller <= 86; ++controller)
        EXPECT_EQ(parameterForController(controller), controller - 40);
    EXPECT_EQ(parameterForController(7), kMasterLevelIndex);
    // 39 and 87 lie just outside the range and 6 and 8 beside controller 7, so a bound wrong by
    // one fails here.
    for (std::int32_t controller : {-1, 0, 1, 6, 8, 39, 87, 123, 127, 128})
        EXPECT_EQ(parameterForController(controller), -1) << "controller " << controller;
}

TEST(ParameterTable, DefaultsAreHalfExceptTheMasterLevel)
{
    for (std::int32_t index = 0; index < kParameterCount; ++index)
        EXPECT_EQ(kParameterTable[static_cast<std::size_t>(index)].defaultValue,
                  index == kMasterLevelIndex ? 0.75f : 0.5f);
}

TEST(ParameterTable, NamesOutsideTheTableOrKitsAreAbsent)
{
    // Parameter index first, then kit: 48 and 3 are the first values past each end.
    EXPECT_EQ(parameterName(-1, 0), kNoName);
    EXPECT_EQ(parameterName(48, 0), kNoName);
    EXPECT_EQ(parameterName(0, 3), kNoName);
    EXPECT_EQ(parameterName(0, -1), kNoName);
}

} // namespace
} // namespace korval
