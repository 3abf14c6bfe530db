// Per-thread state of the pseudo-random source.
#include "dsp/Random.h"

namespace korval {

namespace {
thread_local std::uint32_t threadState = 1;
}

std::int32_t nextRandom()
{
    threadState = threadState * 214013u + 2531011u;
    return static_cast<std::int32_t>((threadState >> 16) & 0x7FFFu);
}

std::uint32_t randomState()
{
    return threadState;
}

void setRandomState(std::uint32_t state)
{
    threadState = state;
}

} // namespace korval
