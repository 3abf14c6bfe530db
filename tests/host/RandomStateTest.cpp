// The random source's state belongs to the calling thread, also in a module loaded at run time (dlopen,
// or LoadLibrary on Windows): every new thread starts its sequence at 1, and the instances on one
// thread share that thread's sequence.
#include "tests/host/TestHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace korval::testing {
namespace {

// Noise and note delays both come from the random source: Classic snare, hi-hats and clap, and the
// House cymbals, hit a few times.
Scenario noisyScenario()
{
    Scenario scenario;
    scenario.block(128).setProgram(2);
    for (const std::int32_t note : {38, 39, 42, 46})
        scenario.noteOn(note, note, 120);
    scenario.blocks(20, 256).setProgram(0).noteOn(3, 49, 100).noteOn(90, 42, 90).blocks(20, 256);
    return scenario;
}

// The same bits in both channels.
bool sameSamples(const Rendering<float>& a, const Rendering<float>& b)
{
    const auto same = [](const std::vector<float>& x, const std::vector<float>& y) {
        return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(float)) == 0;
    };
    return same(a.left, b.left) && same(a.right, b.right);
}

TEST(RandomState, EveryThreadStartsItsSequenceAtOne)
{
    const Scenario scenario = noisyScenario();
    // One instance per thread, the two threads running at the same time.
    Rendering<float> first;
    Rendering<float> second;
    const auto renderFresh = [&scenario](Rendering<float>& output) {
        TestHost host;
        if (host.loaded())
            output = host.run<float>(scenario);
    };
    std::thread one(renderFresh, std::ref(first));
    std::thread two(renderFresh, std::ref(second));
    one.join();
    two.join();
    ASSERT_EQ(first.frames(), static_cast<std::size_t>(scenario.totalFrames()));
    if (first.silent())
        GTEST_SKIP() << "no instrument of the scenario sounds yet, so the sequence cannot be heard";
    EXPECT_TRUE(sameSamples(first, second));

    // A third thread, started after both have drawn, hears the same sequence again.
    Rendering<float> third;
    std::thread three(renderFresh, std::ref(third));
    three.join();
    EXPECT_TRUE(sameSamples(first, third));
}

TEST(RandomState, InstancesOnOneThreadShareItsSequence)
{
    const Scenario scenario = noisyScenario();
    Rendering<float> first;
    Rendering<float> second;
    std::thread worker([&] {
        TestHost a;
        TestHost b;
        if (a.loaded() && b.loaded()) {
            first = a.run<float>(scenario);
            second = b.run<float>(scenario);
        }
    });
    worker.join();
    ASSERT_EQ(first.frames(), static_cast<std::size_t>(scenario.totalFrames()));
    if (first.silent())
        GTEST_SKIP() << "no instrument of the scenario sounds yet, so the sequence cannot be heard";
    // The second instance continues the thread's sequence, so its noise and delays differ.
    EXPECT_FALSE(sameSamples(first, second));
}

} // namespace
} // namespace korval::testing
