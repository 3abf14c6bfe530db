// Building scenarios block by block.
#include "tests/host/Scenario.h"

namespace korval::testing {

// Builds a scenario as a list of blocks, where each call adds to the last block and returns the
// scenario so that calls can be chained. The note and controller helpers only form a status byte
// and pass it to midi(), which stores the event. Host calls and events go into separate lists, so
// their order relative to each other within a block is not kept.
Scenario& Scenario::block(std::int32_t frames)
{
    blockList.push_back(ScenarioBlock{frames, {}, {}});
    return *this;
}

Scenario& Scenario::blocks(std::int32_t count, std::int32_t frames)
{
    // Calls that follow belong to the last block added. A count of 0 or less adds none, so they go
    // to the block before.
    for (std::int32_t i = 0; i < count; ++i)
        block(frames);
    return *this;
}

ScenarioBlock& Scenario::current()
{
    // back() on an empty vector is undefined, so a block is made first; with 0 frames it leaves
    // totalFrames() unchanged.
    if (blockList.empty())
        block(0);
    return blockList.back();
}

Scenario& Scenario::noteOn(std::int32_t deltaFrames, std::int32_t note, std::int32_t velocity,
                           std::int32_t channel)
{
    // Only the low four bits of the channel are kept: channel 2 gives 0x92, and 16 wraps to
    // channel 0.
    return midi(deltaFrames, static_cast<std::uint8_t>(0x90 | (channel & 0x0F)),
                static_cast<std::uint8_t>(note), static_cast<std::uint8_t>(velocity));
}

Scenario& Scenario::noteOff(std::int32_t deltaFrames, std::int32_t note, std::int32_t channel)
{
    return midi(deltaFrames, static_cast<std::uint8_t>(0x80 | (channel & 0x0F)),
                static_cast<std::uint8_t>(note), 0);
}

Scenario& Scenario::controller(std::int32_t deltaFrames, std::int32_t number, std::int32_t value,
                               std::int32_t channel)
{
    return midi(deltaFrames, static_cast<std::uint8_t>(0xB0 | (channel & 0x0F)),
                static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(value));
}

Scenario& Scenario::midi(std::int32_t deltaFrames, std::uint8_t status, std::uint8_t data1,
                         std::uint8_t data2)
{
    // The offset is stored without comparing it to the block's length, so an event may lie beyond
    // its block.
    current().events.push_back(MidiMessage{deltaFrames, status, data1, data2});
    return *this;
}

Scenario& Scenario::setParameter(std::int32_t index, float value)
{
    current().calls.push_back(HostCall{HostCall::Kind::SetParameter, index, value});
    return *this;
}

Scenario& Scenario::setProgram(std::int32_t program)
{
    current().calls.push_back(HostCall{HostCall::Kind::SetProgram, program, 0.0f});
    return *this;
}

Scenario& Scenario::setSampleRate(float rate)
{
    current().calls.push_back(HostCall{HostCall::Kind::SetSampleRate, 0, rate});
    return *this;
}

std::int32_t Scenario::totalFrames() const
{
    std::int32_t total = 0;
    // Negative lengths count as 0: blocks of 64, -1 and 10 frames total 74.
    for (const ScenarioBlock& step : blockList)
        total += step.frames > 0 ? step.frames : 0;
    return total;
}

} // namespace korval::testing
