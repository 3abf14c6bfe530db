// The one pseudo-random source every random quantity comes from, with its state per calling thread.
#pragma once

#include "dsp/LaneSet.h"

#include <cstdint>

namespace korval {

// The thread's sequence is one for the process, shared by every copy of the engine (compiled once,
// outside the copies' namespaces), so notes and noise draw from it in the order they always did.

// One draw from the calling thread's state. Each thread has its own state, starting at 1 the first time
// that thread draws.
std::int32_t nextRandom();

// One draw r as r x (1/32767) in double precision, 0 .. 1 with both ends reachable.
double randomUnit();

// One draw as a rate factor 1 + randomUnit() x k, in [1, 1 + k], double precision.
double jitterFactor(double k);

// The calling thread's state, for tests that need to look at or restore the sequence, and for RandomRun.
std::uint32_t randomState();
void setRandomState(std::uint32_t state);

KORVAL_LANES_BEGIN

// One step of the generator: state = state * 214013 + 2531011 (mod 2^32), result bits 16..30 of the
// new state, 0..32767.
inline std::int32_t advanceRandom(std::uint32_t& state)
{
    state = state * 214013u + 2531011u;
    return static_cast<std::int32_t>((state >> 16) & 0x7FFFu);
}

// The scale of the per-frame noise value, 1/16383, in double precision and rounded to single precision.
// Most render loops scale with the single-precision constant; see whiteNoiseWithSingleScale().
inline constexpr double kNoiseScale = 1.0 / 16383.0;
inline constexpr float kNoiseScaleSingle = 1.0f / 16383.0f;

// A draw r (0..32767) as noise, r x (1/16383) - 1 in double precision: -1 .. 32767/16383 - 1
// (+1.0000610), so very slightly positive on average.
inline double whiteNoise(std::int32_t r)
{
    return static_cast<double>(r) * kNoiseScale - 1.0;
}

// A draw r as noise scaled by the single-precision constant, r x single(1/16383) - 1, still evaluated
// in double precision. Single-precision render paths round the result to single.
inline double whiteNoiseWithSingleScale(std::int32_t r)
{
    return static_cast<double>(r) * static_cast<double>(kNoiseScaleSingle) - 1.0;
}

// Draws of the calling thread's sequence taken from a local copy of its state, which goes back to the
// thread when the run ends: the same values as nextRandom(), without reaching the thread's state on
// every draw. Nothing else may draw while a run is alive.
class RandomRun {
public:
    RandomRun() : state(randomState()) {}
    ~RandomRun() { setRandomState(state); }
    RandomRun(const RandomRun&) = delete;
    RandomRun& operator=(const RandomRun&) = delete;

    std::int32_t next() { return advanceRandom(state); }

    // The next two draws, in order. Both states are formed from the current one (two steps at once are
    // state * 214013^2 + 2531011 * (214013 + 1), mod 2^32), so neither waits for the other.
    void nextTwo(std::int32_t& first, std::int32_t& second)
    {
        const std::uint32_t one = state * 214013u + 2531011u;
        const std::uint32_t two = state * (214013u * 214013u) + 2531011u * (214013u + 1u);
        state = two;
        first = static_cast<std::int32_t>((one >> 16) & 0x7FFFu);
        second = static_cast<std::int32_t>((two >> 16) & 0x7FFFu);
    }

private:
    std::uint32_t state = 1;
};

KORVAL_LANES_END
} // namespace korval
