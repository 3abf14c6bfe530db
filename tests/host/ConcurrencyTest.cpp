// A user-interface thread changing parameters and programs while the audio thread renders: the
// instance serialises the two, so a race detector finds nothing and the state stays consistent.
#include "tests/host/TestHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace korval::testing {
namespace {

using namespace vst;

TEST(Concurrency, ControlCallsDuringRenderingAreSerialised)
{
    TestHost host;
    ASSERT_TRUE(host.loaded());
    AEffect* effect = host.effect();
    std::atomic<bool> rendering{true};
    std::atomic<bool> finite{true};

    std::thread audio([&] {
        std::vector<float> left(64);
        std::vector<float> right(64);
        std::vector<double> leftDouble(64);
        std::vector<double> rightDouble(64);
        for (int block = 0; block < 400; ++block) {
            EventList events({{block % 64, 0x90, static_cast<std::uint8_t>(35 + block % 17), 100},
                              {(block * 7) % 64, 0xB0, static_cast<std::uint8_t>(40 + block % 47), 64}});
            effect->dispatcher(effect, effProcessEvents, 0, 0, events.list(), 0.0f);
            if (block % 2 == 0) {
                float* outputs[2] = {left.data(), right.data()};
                effect->processReplacing(effect, nullptr, outputs, 64);
                for (float sample : left)
                    if (!std::isfinite(sample))
                        finite = false;
            } else {
                double* outputs[2] = {leftDouble.data(), rightDouble.data()};
                effect->processDoubleReplacing(effect, nullptr, outputs, 64);
                for (double sample : leftDouble)
                    if (!std::isfinite(sample))
                        finite = false;
            }
        }
        rendering = false;
    });

    int changes = 0;
    char name[32];
    while (rendering || changes < 100) {
        effect->setParameter(effect, changes % 48, static_cast<float>(changes % 10) * 0.1f);
        const float value = effect->getParameter(effect, (changes + 1) % 48);
        EXPECT_FALSE(std::isnan(value));
        effect->dispatcher(effect, effSetProgram, 0, changes % 3, nullptr, 0.0f);
        effect->dispatcher(effect, effGetProgramName, 0, 0, name, 0.0f);
        effect->dispatcher(effect, effGetParamDisplay, changes % 48, 0, name, 0.0f);
        ++changes;
    }
    audio.join();
    EXPECT_TRUE(finite);
    EXPECT_EQ(host.program(), (changes - 1) % 3);
}

} // namespace
} // namespace korval::testing
