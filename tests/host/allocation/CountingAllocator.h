// The program's allocation functions replaced by counting ones, for the proofs that the render paths
// allocate nothing: link CountingAllocator.cpp into the test program and count around the calls.
#pragma once

#include <atomic>

namespace korval::testing {

// While counting is true, every operator new of the program adds one to allocations.
extern std::atomic<bool> counting;
extern std::atomic<long> allocations;

} // namespace korval::testing
