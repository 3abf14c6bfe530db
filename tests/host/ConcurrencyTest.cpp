// Interface threads calling the instance while the audio thread renders: no call of one makes the other
// wait, a race detector finds nothing, and every change the host made is in place afterwards.
#include "tests/host/TestHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace korval::testing {
namespace {

using namespace vst;

// What an audio thread does per block: events, then a block of either precision; false when a sample
// is not finite.
bool playBlock(AEffect* effect, int block)
{
    static thread_local std::vector<float> left(64), right(64);
    static thread_local std::vector<double> leftDouble(64), rightDouble(64);
    EventList events({{block % 64, 0x90, static_cast<std::uint8_t>(35 + block % 17), 100},
                      {(block * 7) % 64, 0xB0, static_cast<std::uint8_t>(40 + block % 47), 64}});
    effect->dispatcher(effect, effProcessEvents, 0, 0, events.list(), 0.0f);
    bool finite = true;
    if (block % 2 == 0) {
        float* outputs[2] = {left.data(), right.data()};
        effect->processReplacing(effect, nullptr, outputs, 64);
        for (float sample : left)
            finite = finite && std::isfinite(sample);
    } else {
        double* outputs[2] = {leftDouble.data(), rightDouble.data()};
        effect->processDoubleReplacing(effect, nullptr, outputs, 64);
        for (double sample : leftDouble)
            finite = finite && std::isfinite(sample);
    }
    return finite;
}

// Every interface operation once, in a mix that depends on step.
void interfaceCalls(AEffect* effect, int step)
{
    char text[64];
    effect->setParameter(effect, step % 48, static_cast<float>(step % 10) * 0.1f);
    EXPECT_FALSE(std::isnan(effect->getParameter(effect, (step + 1) % 48)));
    effect->dispatcher(effect, effGetParamDisplay, step % 48, 0, text, 0.0f);
    effect->dispatcher(effect, effGetParamName, step % 48, 0, text, 0.0f);
    effect->dispatcher(effect, effGetParamLabel, step % 48, 0, text, 0.0f);
    effect->dispatcher(effect, effCanBeAutomated, step % 48, 0, nullptr, 0.0f);
    if (step % 5 == 0)
        effect->dispatcher(effect, effSetProgram, 0, step % 3, nullptr, 0.0f);
    if (step % 7 == 0) {
        std::string name = "Take " + std::to_string(step % 100);
        effect->dispatcher(effect, effSetProgramName, 0, 0, name.data(), 0.0f);
    }
    effect->dispatcher(effect, effGetProgramName, 0, 0, text, 0.0f);
    effect->dispatcher(effect, effGetProgram, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effGetEffectName, 0, 0, text, 0.0f);
}

TEST(Concurrency, InterfaceCallsRaceTheRenderWithoutADataRace)
{
    TestHost host;
    ASSERT_TRUE(host.loaded());
    AEffect* effect = host.effect();
    std::atomic<bool> rendering{true};
    std::atomic<bool> finite{true};

    std::thread audio([&] {
        for (int block = 0; block < 400; ++block)
            if (!playBlock(effect, block))
                finite = false;
        rendering = false;
    });
    // Two interface threads: a host's editor and its automation thread.
    std::thread automation([&] {
        for (int step = 0; rendering || step < 100; ++step)
            effect->setParameter(effect, (step * 11) % 48, static_cast<float>(step % 7) / 6.0f);
    });
    int steps = 0;
    for (; rendering || steps < 100; ++steps) {
        interfaceCalls(effect, steps);
        // Now and then a sample-rate change, which runs alone.
        if (steps % 50 == 25)
            effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr,
                               steps % 100 == 25 ? 48000.0f : 44100.0f);
    }
    audio.join();
    automation.join();
    EXPECT_TRUE(finite);
    EXPECT_EQ(host.program(), ((steps - 1) / 5 * 5) % 3) << "the last program selected";
    host.setParameter(3, 0.25f);
    EXPECT_EQ(host.getParameter(3), 0.25f) << "read back at once";
}

// A host callback that keeps the thread making it inside the instance until released: the resume it
// answers (audioMasterWantMidi) then holds the dispatcher busy for as long as the test likes.
std::atomic<bool> holdResume{false};
std::atomic<bool> resumeHeld{false};

VstIntPtr KORVAL_VST_CALL holdingHostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    if (opcode == audioMasterVersion)
        return 2400;
    if (opcode == audioMasterWantMidi) {
        resumeHeld = true;
        while (holdResume)
            std::this_thread::yield();
    }
    return 0;
}

TEST(Concurrency, TheRenderCompletesWhileEveryOtherEntryPointIsBusy)
{
    const PluginModule& module = PluginModule::get();
    ASSERT_NE(module.vstPluginMain, nullptr);
    AEffect* effect = module.vstPluginMain(&holdingHostCallback);
    ASSERT_NE(effect, nullptr);

    holdResume = true;
    resumeHeld = false;
    std::thread held([&] { effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f); });
    while (!resumeHeld)
        std::this_thread::yield();

    // The dispatcher is inside a call that does not return; two more threads keep every other
    // interface operation going.
    std::atomic<bool> rendering{true};
    std::vector<std::thread> busy;
    for (int thread = 0; thread < 2; ++thread)
        busy.emplace_back([&, thread] {
            for (int step = thread; rendering; step += 2)
                interfaceCalls(effect, step);
        });
    std::future<bool> audio = std::async(std::launch::async, [&] {
        bool finite = true;
        for (int block = 0; block < 200; ++block)
            finite = playBlock(effect, block) && finite;
        return finite;
    });
    // Not a timing measure: a render that waited for the held call would never finish, and the bound
    // only keeps such a failure from hanging the run.
    const bool finished = audio.wait_for(std::chrono::seconds(120)) == std::future_status::ready;
    EXPECT_TRUE(finished) << "the audio thread waited for another thread's call";
    holdResume = false;
    held.join();
    if (finished) {
        EXPECT_TRUE(audio.get());
    }
    rendering = false;
    for (std::thread& thread : busy)
        thread.join();
    if (!finished)
        audio.wait();
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}

} // namespace
} // namespace korval::testing
