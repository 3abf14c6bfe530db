// Our LV2 plug-in driven through lilv, block by block.
#include "tests/lv2/InstrumentHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <sstream>
#include <thread>

namespace korval::testing {

// Returns early when the plug-in is not found or cannot be instantiated, leaving the host without
// an activated instance; run() checks loaded() for this. With connectPorts false the control ports
// stay unconnected, and later changes to controls do not reach the plug-in through them.
InstrumentHost::InstrumentHost(double rate, bool connectPorts)
{
    world.loadBundle(ourBundle());
    lilvPlugin = world.plugin(lv2::kPluginUri);
    if (lilvPlugin == nullptr)
        return;
    instance = std::make_unique<Lv2Instance>(world, lilvPlugin, rate,
                                             std::vector<const LV2_Feature*>{uridMap.mapFeature()});
    if (!instance->loaded())
        return;
    // lilv writes one float for each port of the plug-in, so the array must span all ports and not
    // just the controls.
    std::array<float, lv2::kPortCount> defaults{};
    lilv_plugin_get_port_ranges_float(lilvPlugin, nullptr, nullptr, defaults.data());
    controls = defaults;
    if (connectPorts) {
        // The plug-in keeps these addresses and reads the values from them, so run() can change a
        // control by writing to the array. The array must therefore stay where it is while the
        // instance is in use.
        for (std::uint32_t port = lv2::kKitPort; port < lv2::kPortCount; ++port)
            instance->connect(port, &controls[port]);
    }
    instance->activate();
}

// Renders one block. left and right must each have room for the given number of frames.
void InstrumentHost::render(float* left, float* right, std::uint32_t frames)
{
    // Connected again for each block, since the output pointers change from call to call.
    instance->connect(lv2::kMidiInputPort, midiInput.sequence());
    instance->connect(lv2::kLeftOutputPort, left);
    instance->connect(lv2::kRightOutputPort, right);
    instance->run(frames);
    // Events belong to one block only; left in place, they would play again in the next one.
    midiInput.clear();
}

// Plays the scenario block by block, applying a step's calls and queueing its events before
// rendering it. Controls keep their values between steps and between runs.
Rendering<float> InstrumentHost::run(const Scenario& scenario)
{
    Rendering<float> output;
    if (!loaded())
        return output;
    for (const ScenarioBlock& step : scenario.steps()) {
        for (const HostCall& call : step.calls) {
            switch (call.kind) {
            case HostCall::Kind::SetParameter:
                controls[lv2::parameterPort(call.index)] = call.value;
                break;
            case HostCall::Kind::SetProgram:
                controls[lv2::kKitPort] = static_cast<float>(call.index);
                break;
            case HostCall::Kind::SetSampleRate:
                // Records a test failure without stopping, so the remaining steps are still
                // rendered at the old rate.
                ADD_FAILURE() << "an LV2 instance keeps the rate it was made with";
                break;
            }
        }
        for (const MidiMessage& message : step.events)
            midiInput.addMidi(message.deltaFrames, {message.status, message.data1, message.data2});
        const std::size_t start = output.left.size();
        // Steps of 64, 0 and 32 frames give starts 0, 64 and 64.
        output.blockStarts.push_back(start);
        // A negative frame count is treated as zero, and an empty block still goes through the
        // plug-in with its events.
        const auto frames = static_cast<std::size_t>(step.frames > 0 ? step.frames : 0);
        // New frames start as NaN, so any sample the plug-in fails to write stands out instead of
        // passing for silence.
        output.left.resize(start + frames, std::numeric_limits<float>::quiet_NaN());
        output.right.resize(start + frames, std::numeric_limits<float>::quiet_NaN());
        // The pointers are taken after the resize, which may have moved the buffers.
        render(output.left.data() + start, output.right.data() + start, static_cast<std::uint32_t>(frames));
    }
    return output;
}

// Runs the scenario on a thread other than the caller's; the join ensures the output is complete
// before it is returned.
Rendering<float> InstrumentHost::runOnNewThread(const Scenario& scenario)
{
    Rendering<float> output;
    std::thread worker([&] { output = run(scenario); });
    worker.join();
    return output;
}

// Goes frame by frame, left before right, and reports only the first mismatch. Different lengths
// are reported without comparing samples.
std::string describeFirstBitDifference(const Rendering<float>& expected, const Rendering<float>& actual)
{
    if (expected.frames() != actual.frames())
        return "lengths differ: " + std::to_string(expected.frames()) + " and " +
               std::to_string(actual.frames());
    for (std::size_t i = 0; i < expected.frames(); ++i) {
        for (int channel = 0; channel < 2; ++channel) {
            const float a = channel == 0 ? expected.left[i] : expected.right[i];
            const float b = channel == 0 ? actual.left[i] : actual.right[i];
            // Comparing bytes tells 0.0 from -0.0 and lets identical NaNs match, neither of which
            // == would do.
            if (std::memcmp(&a, &b, sizeof(float)) != 0) {
                std::ostringstream text;
                // Nine significant digits are enough to tell any two different finite floats
                // apart.
                text.precision(9);
                text << (channel == 0 ? "left" : "right") << " frame " << i << ": " << a << " against " << b;
                return text.str();
            }
        }
    }
    return "";
}

} // namespace korval::testing
