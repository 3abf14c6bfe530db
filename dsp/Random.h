// The one pseudo-random source every random quantity comes from, with its state per calling thread.
#pragma once

#include <cstdint>

namespace korval {

// One draw: state = state * 214013 + 2531011 (mod 2^32), result bits 16..30 of the new state, 0..32767.
// Each thread has its own state, starting at 1 the first time that thread draws.
std::int32_t nextRandom();

// The calling thread's state, for tests that need to look at or restore the sequence.
std::uint32_t randomState();
void setRandomState(std::uint32_t state);

} // namespace korval
