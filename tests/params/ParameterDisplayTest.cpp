/*
 * Checks the text formatParameterValue makes of a float: six decimals cut to eight characters,
 * with words in place of values that do not fit or are not numbers. Each case compares the text
 * and then the zeros behind it.
 */
#include "params/ParameterDisplay.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <limits>
#include <string>

namespace korval {
namespace {

struct DisplayCase {
    float value;
    const char* text;
};

void PrintTo(const DisplayCase& display, std::ostream* out)
{
    *out << '"' << display.text << '"';
}

class ParameterDisplay : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(ParameterDisplay, ShowsTheValueCutToEightCharacters)
{
    const ParameterText text = formatParameterValue(GetParam().value);
    EXPECT_STREQ(text.data(), GetParam().text);
    // Zero-filled after the text, with the terminator at position 8.
    for (std::size_t i = std::strlen(GetParam().text); i < text.size(); ++i)
        EXPECT_EQ(text[i], '\0') << "position " << i;
}

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Digits are cut, not rounded: 0.7f is stored just below 0.7 and shows as 0.699999. The sign and
// the point count towards the eight characters, so 12.5 keeps five decimals and -123.25 three.
// Negative zero loses its sign, while -1e-7 keeps it although no digit of it is left. On the
// negative side -9999999 still shows digits and -1e7 is the first case to give "Huge!".
INSTANTIATE_TEST_SUITE_P(
    Values, ParameterDisplay,
    ::testing::Values(DisplayCase{0.5f, "0.500000"}, DisplayCase{0.75f, "0.750000"},
                      DisplayCase{0.0f, "0.000000"}, DisplayCase{-0.0f, "0.000000"},
                      DisplayCase{1.0f, "1.000000"}, DisplayCase{64.0f * 0.007874016f, "0.503937"},
                      DisplayCase{0.7f, "0.699999"}, DisplayCase{0.1234569f, "0.123456"},
                      DisplayCase{0.99999994f, "0.999999"}, DisplayCase{1.5f, "1.500000"},
                      DisplayCase{12.5f, "12.50000"}, DisplayCase{123456.789f, "123456.7"},
                      DisplayCase{1234567.0f, "1234567."}, DisplayCase{99999992.0f, "9999992."},
                      DisplayCase{-0.5f, "-0.50000"}, DisplayCase{-1e-7f, "-0.00000"},
                      DisplayCase{-123.25f, "-123.250"}, DisplayCase{-9999999.0f, "-999999."},
                      DisplayCase{2e8f, "Huge!"}, DisplayCase{-1e7f, "Huge!"},
                      DisplayCase{kInfinity, "Huge!"}, DisplayCase{-kInfinity, "Huge!"},
                      DisplayCase{std::numeric_limits<float>::quiet_NaN(), "NaN"}));

} // namespace
} // namespace korval
