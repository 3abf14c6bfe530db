/*
 * Checks that copyText cuts a string to a limit and fills the rest of its limit plus one bytes
 * with zeros. Each case goes through one parameterised test, which copies into a buffer of '#' so
 * that a byte left alone can be told from a zero written. A null destination has a test of its
 * own.
 */
#include "params/HostText.h"

#include <gtest/gtest.h>

#include <ostream>

#include <array>
#include <string>

namespace korval {
namespace {

struct CopyCase {
    const char* source;
    std::size_t limit;
    const char* expected;
};

// Streaming a null char pointer is undefined, so the null source gets a text of its own.
void PrintTo(const CopyCase& copy, std::ostream* out)
{
    *out << '"' << (copy.source != nullptr ? copy.source : "(null)") << "\" limit " << copy.limit;
}

class HostText : public ::testing::TestWithParam<CopyCase> {};

TEST_P(HostText, WritesExactlyLimitPlusOneBytesZeroFilled)
{
    std::array<char, 80> buffer{};
    buffer.fill('#');
    const CopyCase& copy = GetParam();
    copyText(buffer.data(), copy.source, copy.limit);
    EXPECT_EQ(std::string(buffer.data()), copy.expected);
    const std::size_t length = std::string(copy.expected).size();
    for (std::size_t i = length; i <= copy.limit; ++i)
        EXPECT_EQ(buffer[i], '\0') << "position " << i;
    // The first byte past the zero fill must be untouched: with "Bass" and limit 8, zeros fill 4
    // to 8 and '#' stays at 9.
    EXPECT_EQ(buffer[copy.limit + 1], '#');
}

INSTANTIATE_TEST_SUITE_P(Texts, HostText,
                         ::testing::Values(CopyCase{"Bass", kParameterTextLimit, "Bass"},
                                           CopyCase{"Release", kParameterTextLimit, "Release"},
                                           CopyCase{"ABCDEFGHIJ", kParameterTextLimit, "ABCDEFGH"},
                                           CopyCase{"", kProgramNameLimit, ""},
                                           CopyCase{nullptr, kProgramNameLimit, ""},
                                           CopyCase{"0123456789012345678901234567890123456789",
                                                    kEffectNameLimit, "01234567890123456789012345678901"}));

TEST(HostTextNullDestination, IsLeftAlone)
{
    copyText(nullptr, "text", kParameterTextLimit);
}

} // namespace
} // namespace korval
