// Our LV2 plug-in in the lilv host, driven as a host drives it: its ports connected, control values
// written between blocks, each block's MIDI handed over as an atom sequence. Scenarios written for the
// VST 2 test host run here too, so the two plug-ins can be held to the same samples.
#pragma once

#include "lv2/PortLayout.h"
#include "tests/host/Scenario.h"
#include "tests/host/TestHost.h"
#include "tests/lv2/Lv2Host.h"

#include <array>
#include <cstdint>
#include <memory>

namespace korval::testing {

class InstrumentHost {
public:
    // Loads our bundle and instantiates the plug-in at rate. Control ports start at the defaults the
    // plug-in's description gives; every port is connected unless connectPorts is false.
    explicit InstrumentHost(double rate = 44100.0, bool connectPorts = true);

    bool loaded() const { return instance != nullptr && instance->loaded(); }
    Lv2Instance& plugin() { return *instance; }
    UridMap& urids() { return uridMap; }
    const LilvPlugin* description() const { return lilvPlugin; }

    // The value a control port holds; written by the test between blocks.
    float& control(std::uint32_t port) { return controls[port]; }
    // The coming block's MIDI input; emptied after every render.
    SequenceBuffer& midi() { return midiInput; }

    // Connects the MIDI input, both outputs (to left and right) and every control port, then runs one
    // block and empties the MIDI input.
    void render(float* left, float* right, std::uint32_t frames);

    // Every block of the scenario in order: program changes become the kit port's value, parameter
    // changes the parameter port's value, then the block's messages at their frames. Buffers start
    // as NaN, so a sample the plug-in does not write shows.
    Rendering<float> run(const Scenario& scenario);
    // The same on a thread of its own, whose random sequence starts afresh as TestHost's does.
    Rendering<float> runOnNewThread(const Scenario& scenario);

private:
    Lv2World world;
    UridMap uridMap;
    const LilvPlugin* lilvPlugin = nullptr;
    std::unique_ptr<Lv2Instance> instance;
    SequenceBuffer midiInput{uridMap};
    std::array<float, lv2::kPortCount> controls{};
};

// Where two renders first differ ("" when they hold the same samples, bit for bit).
std::string describeFirstBitDifference(const Rendering<float>& expected, const Rendering<float>& actual);

} // namespace korval::testing
