// Rendering through the module in both precisions: what is written, and the block counts that must
// write nothing.
#include "tests/host/TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace korval::testing {
namespace {

template <typename T> class Render : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host.loaded()); }
    TestHost host;
};

using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(Render, Precisions);

// Every note 34..52 at a few velocities, controllers in between, over blocks of varied length.
Scenario busyScenario(std::int32_t program)
{
    Scenario scenario;
    scenario.block(64).setProgram(program).setParameter(47, 1.0f);
    for (std::int32_t note = 34; note <= 52; ++note)
        scenario.noteOn((note * 5) % 64, note, 1 + (note * 13) % 127);
    scenario.controller(3, 7, 127).controller(17, 44, 5).block(17).noteOn(0, 36, 127).noteOn(0, 36, 64);
    scenario.block(1).block(200).noteOn(150, 39, 100).controller(199, 123, 0).block(64).noteOn(63, 51, 1);
    return scenario;
}

TYPED_TEST(Render, EveryKitWritesEveryFrameWithFiniteSamples)
{
    // The buffers start as NaN, so a frame left unwritten shows as well as one that went wrong.
    for (std::int32_t program = 0; program < 3; ++program) {
        const Scenario scenario = busyScenario(program);
        const Rendering<TypeParam> output = this->host.template run<TypeParam>(scenario);
        ASSERT_EQ(output.frames(), static_cast<std::size_t>(scenario.totalFrames()));
        for (std::size_t i = 0; i < output.frames(); ++i) {
            ASSERT_TRUE(std::isfinite(output.left[i])) << "program " << program << " frame " << i;
            ASSERT_TRUE(std::isfinite(output.right[i])) << "program " << program << " frame " << i;
        }
    }
}

TYPED_TEST(Render, OneLongBlockAndManyShortBlocksRenderTheSameSamples)
{
    // Notes are listed with the first block in both, so their delays take the same draws; a note or
    // controller beyond a short block waits for the block that holds its frame.
    Scenario whole;
    whole.block(256).noteOn(10, 38, 100).noteOn(100, 36, 90).controller(120, 7, 100);
    Scenario pieces;
    pieces.block(10)
        .noteOn(10, 38, 100)
        .noteOn(100, 36, 90)
        .block(90)
        .block(20)
        .block(1)
        .controller(0, 7, 100);
    pieces.block(135);
    TestHost other;
    const auto first = this->host.template runOnNewThread<TypeParam>(whole);
    const auto second = other.template runOnNewThread<TypeParam>(pieces);
    ASSERT_EQ(first.frames(), 256u);
    EXPECT_EQ(first.left, second.left);
    EXPECT_EQ(first.right, second.right);
    EXPECT_EQ(this->host.getParameter(47), other.getParameter(47));
}

TYPED_TEST(Render, OutputsAreOverwrittenNotAddedTo)
{
    std::vector<TypeParam> left(32, TypeParam(0.5));
    std::vector<TypeParam> right(32, TypeParam(-0.5));
    this->host.render(left.data(), right.data(), 32);
    EXPECT_EQ(left, std::vector<TypeParam>(32, TypeParam(0)));
    EXPECT_EQ(right, std::vector<TypeParam>(32, TypeParam(0)));
}

TYPED_TEST(Render, NoFramesOrMissingBuffersWriteNothing)
{
    using T = TypeParam;
    std::vector<T> left(8, T(3));
    std::vector<T> right(8, T(3));
    for (std::int32_t frames : {0, -1, -100000}) {
        this->host.render(left.data(), right.data(), frames);
        EXPECT_EQ(left, std::vector<T>(8, T(3)));
        EXPECT_EQ(right, std::vector<T>(8, T(3)));
    }
    // Missing buffers: the call is a block of 0 frames.
    this->host.render(left.data(), nullptr, 8);
    this->host.render(nullptr, right.data(), 8);
    EXPECT_EQ(left, std::vector<T>(8, T(3)));
    EXPECT_EQ(right, std::vector<T>(8, T(3)));
    vst::AEffect* effect = this->host.effect();
    if constexpr (std::is_same_v<T, float>)
        effect->processReplacing(effect, nullptr, nullptr, 8);
    else
        effect->processDoubleReplacing(effect, nullptr, nullptr, 8);
}

TYPED_TEST(Render, TheOldAccumulatingCallDoesNothing)
{
    std::vector<float> left(8, 2.0f);
    std::vector<float> right(8, 2.0f);
    float* outputs[2] = {left.data(), right.data()};
    vst::AEffect* effect = this->host.effect();
    effect->process(effect, nullptr, outputs, 8);
    EXPECT_EQ(left, std::vector<float>(8, 2.0f));
}

} // namespace
} // namespace korval::testing
