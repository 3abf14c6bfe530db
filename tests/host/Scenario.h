// A host session written as data: blocks of frames, each with the host calls and MIDI events that
// come before it. Scenarios are run by TestHost.
#pragma once

#include <cstdint>
#include <vector>

namespace korval::testing {

struct MidiMessage {
    std::int32_t deltaFrames = 0;
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
};

// A host call made between blocks, before the block's events are delivered.
struct HostCall {
    enum class Kind { SetParameter, SetProgram, SetSampleRate };
    Kind kind = Kind::SetParameter;
    std::int32_t index = 0; // parameter index or program number
    float value = 0.0f;     // parameter value or sample rate
};

struct ScenarioBlock {
    std::int32_t frames = 0;
    std::vector<HostCall> calls;     // run first, in the order written
    std::vector<MidiMessage> events; // then delivered in one effProcessEvents (when not empty)
};

// Written as a chain: block(n) begins a block of n frames, and every call after it until the next
// block(...) belongs to that block. Calls written before the first block(...) belong to a block of
// 0 frames. Example:
//   Scenario().block(64).setProgram(2).noteOn(10, 38, 100).block(64).controller(0, 7, 127).block(128);
class Scenario {
public:
    Scenario& block(std::int32_t frames);
    // Repeats block(frames) count times, with nothing in the blocks.
    Scenario& blocks(std::int32_t count, std::int32_t frames);

    Scenario& noteOn(std::int32_t deltaFrames, std::int32_t note, std::int32_t velocity,
                     std::int32_t channel = 0);
    Scenario& noteOff(std::int32_t deltaFrames, std::int32_t note, std::int32_t channel = 0);
    Scenario& controller(std::int32_t deltaFrames, std::int32_t number, std::int32_t value,
                         std::int32_t channel = 0);
    Scenario& midi(std::int32_t deltaFrames, std::uint8_t status, std::uint8_t data1, std::uint8_t data2);

    Scenario& setParameter(std::int32_t index, float value);
    Scenario& setProgram(std::int32_t program);
    Scenario& setSampleRate(float rate);

    const std::vector<ScenarioBlock>& steps() const { return blockList; }
    std::int32_t totalFrames() const;

private:
    ScenarioBlock& current();
    std::vector<ScenarioBlock> blockList;
};

} // namespace korval::testing
