// Per-thread state of the pseudo-random source.
#include "dsp/Random.h"

namespace korval {

namespace {
// Each new thread starts from the same state, so fresh threads draw identical sequences, the first
// draw being 41.
thread_local std::uint32_t threadState = 1;
}

std::int32_t nextRandom()
{
    return advanceRandom(threadState);
}

double randomUnit()
{
    return static_cast<double>(nextRandom()) * (1.0 / 32767.0);
}

double jitterFactor(double k)
{
    return 1.0 + randomUnit() * k;
}

std::uint32_t randomState()
{
    return threadState;
}

void setRandomState(std::uint32_t state)
{
    // Stored without stepping, so a value saved from randomState() replays the same draws.
    threadState = state;
}

} // namespace korval
