/*
 * Runs the three synthesis functions and compares what they return with the embedded recordings of
 * the same names, byte for byte. A change to the synthesis or to the embedded data alone therefore
 * fails here.
 */
#include "tools/RecordingSynthesis.h"
#include "resources/Recordings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace korval {
namespace {

using recordings::synthesiseCrash;
using recordings::synthesiseHihats;
using recordings::synthesiseRide;

TEST(RecordingSynthesis, ReproducesTheEmbeddedBytesExactly)
{
    const struct {
        std::string_view name;
        std::vector<std::uint8_t> (*synthesise)();
    } cases[] = {{"crash", synthesiseCrash}, {"ride", synthesiseRide}, {"hihats909", synthesiseHihats}};
    for (const auto& c : cases) {
        const RecordingView embedded = findRecording("AUDIO", c.name);
        ASSERT_NE(embedded.data, nullptr) << c.name;
        const std::vector<std::uint8_t> made = c.synthesise();
        // Equal sizes must be certain before the loop, which indexes both by the length of the new
        // bytes.
        ASSERT_EQ(made.size(), embedded.size) << c.name;
        for (std::size_t i = 0; i < made.size(); ++i)
            ASSERT_EQ(made[i], embedded.data[i]) << c.name << " differs first at sample " << i;
    }
}

} // namespace
} // namespace korval
