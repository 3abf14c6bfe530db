// Programs through the module: selecting kits, names and renames.
#include "tests/host/TestHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

namespace korval::testing {
namespace {

using namespace vst;

// Exercises program selection and naming: which kit name each number gives, which numbers are
// refused, how long a rename lasts, and how many bytes a name read writes. The last test shows
// that parameter values belong to the instance and not to a program. Each test starts from a
// freshly created host.
class Programs : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host.loaded()); }
    TestHost host;
};

TEST_F(Programs, EachProgramIsAKitWithItsName)
{
    const char* names[] = {"House Kit", "Elektro Kit", "Classic Kit"};
    // Every step selects a program other than the current one, and 2 is reached from both 1 and 0.
    for (std::int32_t program : {1, 2, 0, 2}) {
        host.setProgram(program);
        EXPECT_EQ(host.program(), program);
        EXPECT_EQ(host.programName(), names[program]);
    }
}

TEST_F(Programs, ProgramsOutsideTheRangeAreIgnored)
{
    // Starting from the middle program tells an ignored request apart from one clamped to 0 or 2.
    host.setProgram(1);
    for (VstIntPtr program : {VstIntPtr{3}, VstIntPtr{-1}, std::numeric_limits<VstIntPtr>::max()})
        EXPECT_EQ(host.dispatch(effSetProgram, 0, program), 0);
    EXPECT_EQ(host.program(), 1);
    EXPECT_EQ(host.programName(), "Elektro Kit");
}

TEST_F(Programs, RenameLastsUntilTheNextProgramChange)
{
    // No program has been selected yet, so this renames the one a new instance starts with;
    // selecting 0 later must bring its kit name back.
    host.setProgramName("My Beat");
    EXPECT_EQ(host.programName(), "My Beat");
    host.setProgram(1);
    host.setProgram(0);
    EXPECT_EQ(host.programName(), "House Kit");
    host.setProgramName("Again");
    host.setProgram(0);
    EXPECT_EQ(host.programName(), "House Kit") << "selecting the current program restores its name too";
}

TEST_F(Programs, LongNameIsCutToTwentyFourCharactersAndTwentyFiveBytesAreWritten)
{
    // The name has 30 characters. The first 24, up to "x", are kept, the terminator takes position
    // 24, and position 25 must still hold the filler.
    host.setProgramName("abcdefghijklmnopqrstuvwxyz0123");
    char buffer[40];
    std::memset(buffer, '#', sizeof buffer);
    host.dispatch(effGetProgramName, 0, 0, buffer);
    EXPECT_STREQ(buffer, "abcdefghijklmnopqrstuvwx");
    EXPECT_EQ(buffer[25], '#');

    host.setProgramName("Dub");
    // Without this refill, the zero left at position 24 by the first read would pass the check
    // below even if the second read didn't write it.
    std::memset(buffer, '#', sizeof buffer);
    host.dispatch(effGetProgramName, 0, 0, buffer);
    for (std::size_t i = 3; i <= 24; ++i)
        EXPECT_EQ(buffer[i], '\0') << "position " << i;
    EXPECT_EQ(buffer[25], '#');
}

TEST_F(Programs, ParametersKeepTheirValuesAcrossProgramChanges)
{
    // None of the three values is its parameter's default, so a program change that reset
    // parameters would show. Index 5 is never set and must stay at 0.5.
    host.setParameter(0, 0.125f);
    host.setParameter(30, 1.5f);
    host.setParameter(47, 0.0f);
    // The repeated 2 covers selecting the program that is already current.
    for (std::int32_t program : {1, 2, 2, 0}) {
        host.setProgram(program);
        EXPECT_EQ(host.getParameter(0), 0.125f);
        EXPECT_EQ(host.getParameter(30), 1.5f);
        EXPECT_EQ(host.getParameter(47), 0.0f);
        EXPECT_EQ(host.getParameter(5), 0.5f);
    }
}

} // namespace
} // namespace korval::testing
