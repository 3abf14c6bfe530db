#include "dsp/Random.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>

namespace korval {
namespace {

TEST(Random, FreshThreadStartsTheKnownSequence)
{
    std::array<std::int32_t, 5> draws{};
    std::thread worker([&] {
        for (auto& draw : draws)
            draw = nextRandom();
    });
    worker.join();
    EXPECT_EQ(draws, (std::array<std::int32_t, 5>{41, 18467, 6334, 26500, 19169}));
}

} // namespace
} // namespace korval
