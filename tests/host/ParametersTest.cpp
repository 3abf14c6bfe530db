// Parameters through the module: names per kit, labels, defaults, displays and bad indices.
#include "tests/host/TestHost.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace korval::testing {
namespace {

using namespace vst;

// Checks the module's 48 parameters from the host's side, with one table of expected texts as the
// reference. Names are compared in all three kits, while each label is held to one value whatever
// the kit. The other tests cover the defaults, how many bytes a text call writes, how values are
// stored and shown, and what happens to indices outside 0 to 47. Each test runs on its own fresh
// host, so values set in one can't disturb the defaults expected in another.
struct ParameterRow {
    const char* house;
    const char* elektro; // nullptr: the host's buffer is left untouched in that kit
    const char* classic;
    const char* label;
};

// The position of a row is its parameter index, so the order matters: row 5 is the Bass Release,
// row 20 the Hi Tom Level and row 47 the Master Level. A row moved or inserted shifts the
// expectation of every index after it.
constexpr std::array<ParameterRow, 48> kExpected = {{
    {"Bass", "Bass", "Bass", "Level"},
    {"Bass", "Bass", "Bass", "Pan"},
    {"Bass", "Bass", "Bass", "Tune"},
    {"Bass", "Bass", "Bass", "Pitch"},
    {"Bass", "Bass", "Bass", "Decay"},
    {"Bass", "Bass", "Bass", "Release"},
    {"Bass", nullptr, nullptr, "Attack"},
    {"Snare", "Snare", "Snare", "Level"},
    {"Snare", "Snare", "Snare", "Pan"},
    {"Snare", "Snare", "Snare", "Tune"},
    {"Snare", "Snare", "Snare", "Decay"},
    {"Snare", "Snare", "Snare", "Snap"},
    {"Low Tom", "Low Tom", "Low Tom", "Level"},
    {"Low Tom", "Low Tom", "Low Tom", "Pan"},
    {"Low Tom", "Low Tom", "Low Tom", "Tune"},
    {"Low Tom", nullptr, "Low Tom", "Decay"},
    {"Mid Tom", "Mid Tom", "Mid Tom", "Level"},
    {"Mid Tom", "Mid Tom", "Mid Tom", "Pan"},
    {"Mid Tom", "Mid Tom", "Mid Tom", "Tune"},
    {"Mid Tom", nullptr, "Mid Tom", "Decay"},
    {"Hi Tom", "Hi Tom", "Hi Tom", "Level"},
    {"Hi Tom", "Hi Tom", "Hi Tom", "Pan"},
    {"Hi Tom", "Hi Tom", "Hi Tom", "Tune"},
    {"Hi Tom", nullptr, "Hi Tom", "Decay"},
    {"Rimshot", "Cowbell", "Scratch", "Level"},
    {"Rimshot", "Cowbell", "Scratch", "Pan"},
    {"Clap", "Clap", "Clap", "Level"},
    {"Clap", "Clap", "Clap", "Pan"},
    {"Clap", "Clap", "Clap", "Tune1"},
    {"Clap", "Clap", "Clap", "Tune2"},
    {"Clap", "Clap", "Clap", "Decay1"},
    {"Clap", "Clap", "Clap", "Decay2"},
    {"Clap", "Clap", "Clap", "Decay3"},
    {"Clap", "Clap", "Clap", "Reverb"},
    {"Hihats", "Hihats", "Hihats", "Level"},
    {"Hihats", "Hihats", "Hihats", "Pan"},
    {"Hihats", "Hihats", "Hihats", "Tune"},
    {"Closed", "Closed", "Closed", "Decay"},
    {"Open", "Open", "Open", "Decay"},
    {"Crash", "Crash", "Crash", "Level"},
    {"Crash", "Crash", "Crash", "Pan"},
    {"Crash", "Crash", "Crash", "Tune"},
    {"Crash", "Crash", "Crash", "Decay"},
    {"Ride", "Ride", "Ride", "Level"},
    {"Ride", "Ride", "Ride", "Pan"},
    {"Ride", "Ride", "Ride", "Tune"},
    {"Ride", "Ride", "Ride", "Decay"},
    {"Master", "Master", "Master", "Level"},
}};

// GoogleTest builds a new fixture for each test, and a fatal failure in SetUp skips the test body,
// so no test talks to a module that failed to load.
class Parameters : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host.loaded()); }
    TestHost host;
};

TEST_F(Parameters, NamesFollowTheKitAndLabelsDoNot)
{
    for (std::int32_t kit = 0; kit < 3; ++kit) {
        host.setProgram(kit);
        for (std::int32_t index = 0; index < 48; ++index) {
            const ParameterRow& row = kExpected[static_cast<std::size_t>(index)];
            const char* name = kit == 0 ? row.house : kit == 1 ? row.elektro : row.classic;
            // A null name expects the untouched marker instead of a text. The label is still
            // checked in that case: index 15 has no name in kit 1 but must still answer "Decay".
            EXPECT_EQ(host.parameterName(index), name != nullptr ? name : TestHost::untouchedText)
                << "kit " << kit << " index " << index;
            EXPECT_EQ(host.parameterLabel(index), row.label) << "index " << index;
        }
    }
}

TEST_F(Parameters, FreshInstanceHoldsTheDefaults)
{
    for (std::int32_t index = 0; index < 48; ++index) {
        // 0.5 and 0.75 are exact in binary floating point, so plain equality is enough here.
        EXPECT_EQ(host.getParameter(index), index == 47 ? 0.75f : 0.5f);
        EXPECT_EQ(host.parameterDisplay(index), index == 47 ? "0.750000" : "0.500000");
    }
}

TEST_F(Parameters, TextsFillExactlyNineBytes)
{
    for (VstInt32 opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay}) {
        char buffer[16];
        // The filler is not zero, so any zero found later was written by the call, and a surviving
        // '#' marks a byte it left alone.
        std::memset(buffer, '#', sizeof buffer);
        host.dispatch(opcode, 5, 0, buffer);
        // The rest of the nine bytes must be zero. "Release" has 7 characters, so positions 7 and
        // 8 are checked; "0.500000" has 8, which leaves only position 8.
        for (std::size_t i = std::strlen(buffer); i <= 8; ++i)
            EXPECT_EQ(buffer[i], '\0') << "opcode " << opcode << " position " << i;
        EXPECT_EQ(buffer[9], '#') << "opcode " << opcode;
    }
}

TEST_F(Parameters, AnyValueReadsBackAsSetAndDisplaysAsItIs)
{
    // The digits are cut, not rounded: 0.7f is slightly below 0.7 and shows as 0.699999, and
    // 0.1234569f ends in 6 rather than 7. The text holds 8 characters, so the minus sign of -0.5
    // costs the last decimal.
    const std::pair<float, const char*> values[] = {{1.5f, "1.500000"},
                                                    {-0.5f, "-0.50000"},
                                                    {2e8f, "Huge!"},
                                                    {0.1234569f, "0.123456"},
                                                    {0.7f, "0.699999"},
                                                    {std::numeric_limits<float>::infinity(), "Huge!"},
                                                    {std::numeric_limits<float>::quiet_NaN(), "NaN"}};
    for (const auto& [value, text] : values) {
        host.setParameter(20, value);
        const float stored = host.getParameter(20);
        // NaN compares unequal even to itself, so it needs its own check.
        if (std::isnan(value))
            EXPECT_TRUE(std::isnan(stored));
        else
            EXPECT_EQ(stored, value);
        EXPECT_EQ(host.parameterDisplay(20), text);
    }
}

TEST_F(Parameters, IndicesOutsideTheTableChangeAndWriteNothing)
{
    // 48 is the first index past the end and -1 the last one before the start; the other two lie
    // far out on either side.
    for (std::int32_t index : {48, -1, 1000, std::numeric_limits<std::int32_t>::min()}) {
        host.setParameter(index, 0.25f);
        EXPECT_EQ(host.getParameter(index), 0.0f);
        EXPECT_EQ(host.parameterName(index), TestHost::untouchedText);
        EXPECT_EQ(host.parameterLabel(index), TestHost::untouchedText);
        EXPECT_EQ(host.parameterDisplay(index), TestHost::untouchedText);
    }
    // Reading the whole table again shows that none of the rejected writes landed on a valid
    // parameter, since 0.25 is no parameter's default.
    for (std::int32_t index = 0; index < 48; ++index)
        EXPECT_EQ(host.getParameter(index), index == 47 ? 0.75f : 0.5f);
}

} // namespace
} // namespace korval::testing
