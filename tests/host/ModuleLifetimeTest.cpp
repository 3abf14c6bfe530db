// Loading and unloading the module again and again, as a host scanning its plug-ins does: each load
// starts afresh, and a thread that drew random values from the module may outlive it.
#include "tests/host/TestHost.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace korval::testing {
namespace {

using namespace vst;

constexpr std::int32_t kFrames = 256;
constexpr int kBlocks = 24;

// A Classic snare and clap and a House crash, rendered in blocks straight through the record.
std::vector<float> renderThroughRecord(AEffect* effect)
{
    std::vector<float> samples;
    std::vector<float> left(kFrames);
    std::vector<float> right(kFrames);
    effect->dispatcher(effect, effSetProgram, 0, 2, nullptr, 0.0f);
    for (int block = 0; block < kBlocks; ++block) {
        if (block == 0 || block == 12) {
            EventList events({{5, 0x90, 38, 110}, {40, 0x90, 39, 90}, {90, 0x90, 49, 100}});
            effect->dispatcher(effect, effProcessEvents, 0, 0, events.list(), 0.0f);
        }
        float* outputs[2] = {left.data(), right.data()};
        effect->processReplacing(effect, nullptr, outputs, kFrames);
        samples.insert(samples.end(), left.begin(), left.end());
        samples.insert(samples.end(), right.begin(), right.end());
    }
    return samples;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(ModuleLifetime, EachLoadStartsAfreshAndThreadsMayOutliveTheModule)
{
    std::vector<float> firstRender;
    for (int cycle = 0; cycle < 3; ++cycle) {
        std::vector<float> render;
        std::mutex lock;
        std::condition_variable changed;
        bool rendered = false;
        bool unloaded = false;
        std::thread worker;
        {
            ModuleHandle module(modulePath());
            ASSERT_TRUE(module.loaded()) << module.error();
            const EntryFunction entry = module.entry("VSTPluginMain");
            ASSERT_NE(entry, nullptr);
            AEffect* effect = entry(&testHostCallback);
            ASSERT_NE(effect, nullptr);
            // The worker renders on a fresh thread, then waits until the module is gone before it ends,
            // so whatever per-thread state it made in the module is released after the unload.
            worker = std::thread([&] {
                std::vector<float> samples = renderThroughRecord(effect);
                std::unique_lock<std::mutex> guard(lock);
                render = std::move(samples);
                rendered = true;
                changed.notify_all();
                changed.wait(guard, [&] { return unloaded; });
            });
            {
                std::unique_lock<std::mutex> guard(lock);
                changed.wait(guard, [&] { return rendered; });
            }
            EXPECT_EQ(effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f), 1);
        }
        {
            std::lock_guard<std::mutex> guard(lock);
            unloaded = true;
        }
        changed.notify_all();
        worker.join();

        ASSERT_EQ(render.size(), static_cast<std::size_t>(2 * kFrames * kBlocks));
        if (cycle == 0)
            firstRender = render;
        else
            EXPECT_TRUE(sameBits(render, firstRender)) << "cycle " << cycle;
    }
}

} // namespace
} // namespace korval::testing
