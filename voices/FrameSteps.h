// A group's frame steps: the per-frame work of a run that reads nothing another group computes in the
// run (a filter recursion over feed-forward parts the group formed for the run, say). Each such chain
// waits about ten cycles per frame for the one before; stepped together in one loop, the chains of
// several groups overlap instead of each waiting in a loop of its own.
//
// The protocol, the same for every group that has such steps:
//   auto steps = group.frameSteps<Kit, T>(shared, in);   // at the start of the run
//   ... steps.step(i) for every frame i of the run, in order, possibly beside other work ...
//   group.render...Run<Kit>(shared, in, steps, left, right); // takes the steps' state back, adds the sound
// frameSteps may already move the group's inputs through the run (a pulse, a filter's input history);
// what the steps change goes back to the group in its render, so between the two the group must not be
// rendered or triggered. A group without such steps in a kit returns NoFrameSteps. The group's render is
// the same whether the engine steps several groups together or a caller steps one group alone
// (stepFrames).
#pragma once

#include "dsp/LaneSet.h"

#include "voices/FrameRun.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

namespace korval {
KORVAL_LANES_BEGIN

// The frame steps of a group that has none in the kit.
struct NoFrameSteps {
    [[gnu::always_inline]] void step(std::int32_t) {}
};

// Frame i of every one of steps, in order, for the first count frames.
template <typename... Steps> void stepFrames(std::int32_t count, Steps&... steps)
{
    for (std::int32_t i = 0; i < count; ++i)
        (steps.step(i), ...);
}

// Frame i of every one of steps, in order: what an engine loop calls in frame i to step several groups
// together. steps are taken and given back by value, so their state can stay in registers.
template <typename... Steps> struct FrameStepsTogether {
    std::tuple<Steps...> steps;

    [[gnu::always_inline]] void step(std::int32_t i) { stepEach(i, std::index_sequence_for<Steps...>{}); }

private:
    template <std::size_t... Index>
    [[gnu::always_inline]] void stepEach(std::int32_t i, std::index_sequence<Index...>)
    {
        (std::get<Index>(steps).step(i), ...);
    }
};

// Storage a group's frame steps write their outputs to: Slots values per frame of a run, in each
// precision. Part of the group, so nothing is allocated while rendering.
template <std::size_t Slots> class RunRows {
public:
    template <typename T> T* data()
    {
        if constexpr (std::is_same_v<T, float>)
            return singleRows.data();
        else
            return doubleRows.data();
    }

private:
    std::array<float, kMaxRunFrames * Slots> singleRows{};
    std::array<double, kMaxRunFrames * Slots> doubleRows{};
};

KORVAL_LANES_END
} // namespace korval
