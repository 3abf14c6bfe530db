/*
 * Passes INDEX=VALUE and NAME=VALUE strings to parseParameterArgument with a small parameter table
 * and checks the setting it fills in, or the reason it gives for a rejection.
 */
#include "app/ParameterArgument.h"

#include <gtest/gtest.h>

#include <ostream>

namespace korval {
namespace {

// Two entries share the name Bass, so a name has to match both parts together; the last entry can
// be reached only by index.
const std::vector<HostParameter> kTable = {
    {"Bass", "Level", "0.500000"},
    {"Bass", "Tune", "0.500000"},
    {"Low Tom", "Decay", "0.500000"},
    {"", "Attack", "0.500000"}, // no name in this kit
};

struct Case {
    const char* argument;
    std::int32_t index; // -1: rejected
    float value;
    const char* reason;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << '"' << c.argument << '"';
}

class ParameterArgumentCase : public testing::TestWithParam<Case> {};

TEST_P(ParameterArgumentCase, ResolvesOrGivesItsReason)
{
    // No case expects -7, so finding it afterwards shows that a rejected argument left the index
    // alone.
    ParameterSetting setting{-7, -7.0f};
    std::string error;
    const bool ok = parseParameterArgument(GetParam().argument, kTable, setting, error);
    if (GetParam().index < 0) {
        EXPECT_FALSE(ok);
        EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
        EXPECT_EQ(setting.index, -7);
    } else {
        ASSERT_TRUE(ok) << error;
        EXPECT_EQ(setting.index, GetParam().index);
        EXPECT_EQ(setting.value, GetParam().value);
    }
}

// 99999999999 does not fit 32 bits and must not wrap round to a valid index; nan fails every
// comparison, so testing only for too small or too large would miss it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParameterArgumentCase,
    testing::Values(Case{"1=0.7", 1, 0.7f, ""}, Case{"Bass Tune=0.7", 1, 0.7f, ""},
                    Case{"  low   TOM decay = 1", 2, 1.0f, ""}, Case{"bass level=0", 0, 0.0f, ""},
                    Case{"3=0.25", 3, 0.25f, ""}, Case{"Bass=0.5", -1, 0, "no parameter of that name"},
                    Case{"Attack=0.5", -1, 0, "no parameter of that name"},
                    Case{" Attack=0.5", -1, 0, "no parameter of that name"}, Case{"4=0.5", -1, 0, "0 to 3"},
                    Case{"99999999999=0.1", -1, 0, "no parameter"}, Case{"1=1.5", -1, 0, "from 0 to 1"},
                    Case{"1=-0.1", -1, 0, "from 0 to 1"}, Case{"1=abc", -1, 0, "from 0 to 1"},
                    Case{"1=0.5x", -1, 0, "from 0 to 1"}, Case{"1=nan", -1, 0, "from 0 to 1"},
                    Case{"1=", -1, 0, "from 0 to 1"}, Case{"1", -1, 0, "expected INDEX=VALUE"},
                    Case{"=0.5", -1, 0, "no parameter of that name"}));

} // namespace
} // namespace korval
